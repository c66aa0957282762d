"""What the benchmarks share. The dashboard's: the real program started on a made history written
into its data folder (bench/make_history.py), page calls, figures, and a recorder of the redraws the
page runs itself. The process's: its tree, CPU ticks and memory read from /proc. The pill's: settings
that keep it sitting at each stage, and its window and whether it has painted.

The page has no hooks for measuring: a redraw is found by the element lookups it makes
(document.getElementById is wrapped and each lookup stamped), and a redraw's end is the end of its
task (a message posted at its first lookup arrives right after the task). Usage redraws are started
the way the pill starts them, by a `hud-state` whose break count rose (the page reloads the usage
document 500 ms later and redraws every usage panel; the file is changed before each, since an
unchanged one is not drawn again within the minute).
"""

import json
import os
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "bench"))
from harness import BINARY, Desktop, Program, wait_for  # noqa: E402,F401
from make_history import write_history  # noqa: E402

# Every lookup with its time, grouped by the task it ran in, with that task's end.
RECORD = """
  if (window.__bench) return;
  const tasks = [];
  const orig = Document.prototype.getElementById;
  const channel = new MessageChannel();
  let open = null;
  channel.port1.onmessage = () => { open.end = performance.now(); open = null; };
  document.getElementById = function (id) {
    const t = performance.now();
    if (open === null) {
      open = { lookups: [], end: null };
      tasks.push(open);
      channel.port2.postMessage(0);
    }
    open.lookups.push([id, t]);
    return orig.call(this, id);
  };
  window.__bench = tasks;
"""

# The recorded tasks that ran a usage redraw (they look up the Overview's pills first), cleared.
TAKE = """
  const tasks = window.__bench.filter((t) => t.end !== null && t.lookups.some(([id]) => id === 'ovPills'));
  window.__bench.length = 0;
  return tasks;
"""


def js(program, body, *args):
    answer = program.run_js("dashboard", body, *args)
    if "err" in answer:
        raise RuntimeError(answer["err"])
    return answer["ok"]


def figures(values):
    values = sorted(v for v in values if v is not None)
    if not values:
        return "n/a"
    median = values[len(values) // 2]
    p95 = values[min(len(values) - 1, int(round(0.95 * (len(values) - 1))))]
    return f"median {median:6.2f} ms   p95 {p95:6.2f} ms   (n={len(values)})"


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def start(days=1100, settings=None):
    """Xvfb, the program on a history of `days` days, waited for until the history is drawn."""
    desktop = Desktop()
    try:
        doc, life = write_history(desktop.data_dir, days, settings=settings)
        program = Program(desktop)
        program.driver.set_script_timeout(600)
        want = f"{days} day" if days == 1 else f"{days} days"
        wait_for(lambda: js(program, "return document.getElementById('hbSinceTag')?.textContent") == want,
                 timeout=60, interval=0.5, what="history drawn")
    except BaseException:
        desktop.close()
        raise
    size = (desktop.data_dir / "usage.json").stat().st_size
    print(f"usage.json: {size / 1e6:.1f} MB, {days} days, {len(doc['_breaks'])} breaks; "
          f"binary {os.environ.get('FERNSTROLL_BINARY', 'build/fernstroll')}")
    return desktop, program


def calibrate(program):
    """How busy the machine is: a fixed loop in the page (about 15 ms on an idle core)."""
    loop = js(program, "const t = performance.now(); let s = 0; for (let i = 0; i < 1e7; i++) s += i % 7;"
                       "return performance.now() - t + (s < 0 ? 1 : 0);")
    print(f"calibration: a fixed 1e7-step loop in the page took {loop:.0f} ms; "
          f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")


def usage_redraws(program, n, first_rise):
    """n usage redraws as the pill starts them; returns their recorded tasks. The page draws an
    unchanged document at most once a minute, so each reload finds the file changed by one key."""
    js(program, RECORD)
    file = program.desktop.data_dir / "usage.json"
    for i in range(n):
        text = file.read_text().rstrip()
        file.write_text(text[:-1] + f',"~bench{first_rise + i}":{{}}}}')
        js(program, "await fernShell.emit('hud-state', { elapsed: 100, breaks: arguments[0], longest: 0 });"
                    "await new Promise((r) => setTimeout(r, 750));", first_rise + i)
    return js(program, TAKE)


def to_last_lookup(task, first):
    """ms from the lookup of `first` to the task's last lookup: a redraw without whatever else ran
    in its task after it (the engine may draw a frame before the closing message arrives)."""
    lookups = task["lookups"]
    t0 = next((t for id_, t in lookups if id_ == first), None)
    return None if t0 is None else lookups[-1][1] - t0


def span(task, first, until=None):
    """ms from the lookup of `first` to the first later lookup `until(id)` accepts (the task's end
    without one); None when `first` was not looked up."""
    lookups = task["lookups"]
    at = next((i for i, (id_, _) in enumerate(lookups) if id_ == first), None)
    if at is None:
        return None
    t0 = lookups[at][1]
    for id_, t in lookups[at + 1:]:
        if until and until(id_):
            return t - t0
    return task["end"] - t0


# The process tree and what it uses, from /proc.
CLK_TCK = 100


def tree(pid):
    """pid and every descendant."""
    children = {}
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            fields = stat.read_text().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(stat.parent.name))
        except (OSError, IndexError, ValueError):
            pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def cpu_ticks(pids):
    total = 0
    for p in pids:
        try:
            fields = Path(f"/proc/{p}/stat").read_text().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            pass
    return total


def memory_kib(pids):
    """(PSS, RSS, USS) of the processes in KiB; USS is what they hold privately."""
    pss = rss = uss = 0
    for p in pids:
        try:
            for line in Path(f"/proc/{p}/smaps_rollup").read_text().splitlines():
                key, _, rest = line.partition(":")
                if key == "Pss":
                    pss += int(rest.split()[0])
                elif key == "Rss":
                    rss += int(rest.split()[0])
                elif key in ("Private_Clean", "Private_Dirty"):
                    uss += int(rest.split()[0])
        except OSError:
            pass
    return pss, rss, uss


def memory_by_process(pid):
    """{command name: (PSS, USS) in MiB} of the process and its descendants, processes of one name
    added up. PSS moves with what other programs on the machine share of the same libraries; USS
    (the pages a process holds alone) does not."""
    out = {}
    for p in tree(pid):
        try:
            name = Path(f"/proc/{p}/comm").read_text().strip()
        except OSError:
            continue
        pss_kib, _rss, uss_kib = memory_kib([p])
        pss, uss = out.get(name, (0, 0))
        out[name] = (pss + pss_kib / 1024, uss + uss_kib / 1024)
    return out


def median_memory(readings):
    """The median of each process's PSS and of its USS over readings of memory_by_process, each
    figure on its own (a process missing from a reading counts 0 there)."""
    names = {name for r in readings for name in r}
    return {name: tuple(median([r.get(name, (0, 0))[i] for r in readings]) for i in (0, 1)) for name in names}


# The pill at a stage of the ladder from the first second, sitting.
# A sit of a second is past every threshold (minutes), so the pill pulses at `insane` at once.
INSANE = {"warn": 0.001, "nag": 0.002, "warning": 0.003, "critical": 0.004, "insane": 0.005}


# Idle input would end the sit after 20 s and start a break after brkSec; keep the pill sitting.
SITTING = {"brkSec": 100000}


def write_config(desktop, config):
    desktop.data_dir.mkdir(parents=True, exist_ok=True)
    (desktop.data_dir / "config.json").write_text(json.dumps(config))


NEVER = 10 ** 6  # minutes: a stage the sit never reaches


# The ladder at each stage from the first second on (thresholds in minutes).
STAGES = {
    "nag": {"warn": 0.001, "nag": 0.002, "warning": NEVER, "critical": NEVER + 1, "insane": NEVER + 2},
    "warning": {"warn": 0.001, "nag": 0.002, "warning": 0.003, "critical": NEVER, "insane": NEVER + 1},
    "critical": {"warn": 0.001, "nag": 0.002, "warning": 0.003, "critical": 0.004, "insane": NEVER},
    "insane": INSANE,
}


def fern_case(config=None, history=None, minimized=True, update=False, binary=BINARY, env=None):
    def start(desktop, folder):
        desktop.env.update(env or {})
        write_config(desktop, dict(SITTING, **(config or {})))
        if history:
            (desktop.data_dir / "usage.json").write_text(history)
        if update:
            from testkit.update_server import UpdateSite
            site = UpdateSite(folder)
            site.publish("99.0.0", b"#!/bin/sh\nexit 0\n")
            desktop.env.update(site.env)
            desktop.update_site = site
        return desktop.spawn([str(binary), *(["--minimized"] if minimized else [])])
    return start


def pill_window(desktop, pid):
    """The smallest shown window of the process (the pill, or the floor's small window)."""
    ids = desktop.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "."]).stdout.split()

    def area(window):
        out = desktop.run(["xdotool", "getwindowgeometry", window]).stdout
        width, height = out.rsplit("Geometry:", 1)[-1].strip().split("x") if "Geometry:" in out else (1e6, 1)
        return int(width) * int(height)
    return min(ids, key=area) if ids else None


def painted(desktop, window):
    """Whether the window shows more than two colours (the page has drawn into it)."""
    dump = subprocess.run(["xwd", "-silent", "-id", window], env=desktop.env, capture_output=True).stdout
    if len(dump) < 100:
        return False
    header_size, colours = int.from_bytes(dump[0:4], "big"), int.from_bytes(dump[76:80], "big")
    pixels = dump[header_size + colours * 12:]
    return len({pixels[i:i + 4] for i in range(0, len(pixels) - 3, 4)}) > 2
