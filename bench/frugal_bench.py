#!/usr/bin/env python3
"""What Fernstroll costs all day, side by side in one run with the cost floor of its stack
(../shared/tools/floor from the project's root, built here) and a C++/GTK break reminder from Debian (workrave,
installed here with apt-get when missing).

Every case runs on its own composited desktop (Xvfb, openbox, xcompmgr) with a user at the desk
moving the pointer every 5 s; cases are interleaved round by round and the medians are printed:
the process tree's CPU % of one core, the X server and compositor's beside it, and the tree's PSS
and USS in MiB. Then the ratios the figures ask for, and the start-up: exec to the pill's window
mapped and painted, read from the X server without WebDriver (cold: fresh home folders; warm: the
same folders again).

The floor runs three ways: calm, with its CSS pulse, and with the pulse stepped by a script
timer as the insane pill steps (built from a copy of its source with that one change).

--baseline BIN measures a second build beside this one (its cases are named old-*), so a change is
judged by the ratios of one run; the update case needs builds that take the update server from the
environment (FERN_UPDATE_ENV_OVERRIDE, as build-update-test/ is), since a user's build never shows
the chip here: --update-builds NEW[,OLD] names them for this build and the baseline; --env KEY=VALUE sets a variable for this build's cases only (to try
an engine switch); --parallel N runs N cases at once (each on its own desktop) when time is short;
--profile S records S seconds of each case with perf instead and prints where the time goes, by
thread and by library.

    /usr/bin/python3 bench/frugal_bench.py [--rounds 3] [--seconds 60] [--starts 5] [--only fern-calm,...]
        [--baseline OLD-BINARY] [--update-builds NEW,OLD] [--env KEY=VALUE ...] [--parallel 1] [--profile 10]
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))
sys.path.insert(0, str(HERE))
from harness import BINARY, Desktop, wait_for  # noqa: E402
from make_history import history_text, make_history  # noqa: E402
from benchkit import CLK_TCK, STAGES, cpu_ticks, fern_case, memory_kib, painted, pill_window, tree  # noqa: E402
from testkit.tracking import PointerMover  # noqa: E402

ROOT = HERE.parent
FLOOR_SOURCE = ROOT / ".." / "shared" / "tools" / "floor" / "floor.cpp"
FLOOR_ARGS = ["--related", "--no-accel", "--hide-dash"]
SETTLE_S = 10


def build_floor(folder, source=FLOOR_SOURCE, name="floor"):
    out = folder / name
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"], capture_output=True,
                           text=True, check=True).stdout.split()
    subprocess.run(["g++", "-O2", "-std=c++17", str(source), *flags, "-o", str(out)], check=True)
    return out


# The floor with its dot's opacity stepped by a script timer instead of the CSS pulse: 10 changes
# a second through 1, .75, .5, .75, as the insane pill shows its pulse. What a stepped pulse costs
# on this stack before any page of its own.
STEPPED_PULSE = ("function setPulse(on){",
                 "function setPulse(on){if(on){const p=document.getElementById('pulse'),v=[1,.75,.5,.75];"
                 "let k=0;setInterval(()=>{p.style.opacity=String(v[k++%4]);},100);return on;}")


def build_stepped_floor(folder):
    source = FLOOR_SOURCE.read_text()
    if STEPPED_PULSE[0] not in source:
        sys.exit(f"{FLOOR_SOURCE}: no {STEPPED_PULSE[0]!r} to step the pulse from")
    stepped = folder / "floor-stepped.cpp"
    stepped.write_text(source.replace(STEPPED_PULSE[0], STEPPED_PULSE[1], 1))
    return build_floor(folder, stepped, "floor-stepped")


def ensure_workrave():
    if not shutil.which("workrave"):
        subprocess.run(["apt-get", "install", "-y", "workrave"], check=True,
                       env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"), capture_output=True)
    return shutil.which("workrave")


def start_desktop(tries=3):
    """A composited desktop; on a loaded machine its window manager may miss the harness's wait."""
    for attempt in range(tries):
        try:
            return Desktop(compositor=True)
        except AssertionError:
            if attempt == tries - 1:
                raise


def measure(case, seconds, profile=0):
    """(tree CPU %, X server + compositor CPU %, PSS MiB, USS MiB) of one run of a case; with
    profile, the text of perf's report of that many seconds instead."""
    desktop = start_desktop()
    folder = Path(tempfile.mkdtemp(prefix="fern-frugal-"))
    try:
        proc = case(desktop, folder)
        with PointerMover(desktop, every=5):
            time.sleep(SETTLE_S)
            display = [p.pid for p in desktop.procs if p.args and p.args[0] in ("Xvfb", "xcompmgr")]
            if profile:
                return perf_profile(tree(proc.pid) + display, profile, folder)
            pids = tree(proc.pid)
            t0, c0, d0 = time.monotonic(), cpu_ticks(pids), cpu_ticks(display)
            samples = []
            end = t0 + seconds
            while time.monotonic() < end:
                time.sleep(min(5, max(0.1, end - time.monotonic())))
                samples.append(memory_kib(tree(proc.pid)))
            elapsed = time.monotonic() - t0
            cpu = (cpu_ticks(tree(proc.pid)) - c0) / CLK_TCK / elapsed * 100
            server = (cpu_ticks(display) - d0) / CLK_TCK / elapsed * 100
        return (cpu, server, statistics.median(s[0] for s in samples) / 1024,
                statistics.median(s[2] for s in samples) / 1024)
    finally:
        desktop.close()
        if hasattr(desktop, "update_site"):
            desktop.update_site.server.close()
        shutil.rmtree(folder, ignore_errors=True)


PERF_HZ = 1000  # one sample is a millisecond of CPU


def perf_profile(pids, seconds, folder):
    """Milliseconds of CPU a second by thread, by thread and library, and the busiest symbols."""
    data = folder / "perf.data"
    subprocess.run(["perf", "record", "-q", "-e", "cpu-clock", "-F", str(PERF_HZ), "-g", "-o", str(data),
                    "-p", ",".join(map(str, pids)), "--", "sleep", str(seconds)],
                   capture_output=True, check=True)
    out = []
    for sort, limit in (("comm", 0.5), ("comm,dso", 2), ("comm,sym", 1)):
        report = subprocess.run(["perf", "report", "-i", str(data), "--stdio", "--no-children", "-n", "-g", "none",
                                 "--sort", sort, "--percent-limit", str(limit)],
                                capture_output=True, text=True).stdout
        rows = []
        for line in report.splitlines():
            if line.startswith("#") or not line.strip():
                if line.startswith("# Samples"):
                    rows.append(f"  {line[2:]} in {seconds} s")
                continue
            fields = line.split(None, 2)
            ms = int(fields[1]) * 1000 / PERF_HZ / seconds
            rows.append(f"  {ms:6.2f} ms/s  {fields[0]:>7}  {fields[2].strip()}")
        out.append(f" by {sort}:\n" + "\n".join(rows))
    return "\n".join(out)


def time_to_painted(desktop, argv):
    """Seconds from exec to the first window mapped, and to that window painted."""
    started = time.monotonic()
    proc = desktop.spawn(argv)
    window = wait_for(lambda: pill_window(desktop, proc.pid), timeout=30, interval=0.005, what="window mapped")
    mapped = time.monotonic() - started
    wait_for(lambda: painted(desktop, window), timeout=30, interval=0.005, what="first paint")
    shown = time.monotonic() - started
    proc.terminate()
    proc.wait(timeout=10)
    time.sleep(0.5)
    return mapped, shown


def start_up(argv, runs, env=None):
    cold, warm = [], []
    for _ in range(runs):
        desktop = Desktop(compositor=True)
        desktop.env.update(env or {})
        try:
            cold.append(time_to_painted(desktop, argv))
            warm.append(time_to_painted(desktop, argv))
        finally:
            desktop.close()
    return cold, warm


def med(values):
    return statistics.median(values) if values else float("nan")


def fern_cases(prefix, binary, history, env=None, update_binary=None):
    made = {
        "calm": fern_case(binary=binary, env=env),
        "calm-3y": fern_case(history=history, binary=binary, env=env),
        "shown-3y": fern_case(history=history, minimized=False, binary=binary, env=env),
        **{stage: fern_case(config=ladder, binary=binary, env=env) for stage, ladder in STAGES.items()},
        "update": fern_case(update=True, binary=update_binary or binary, env=env),
    }
    return {f"{prefix}-{name}": case for name, case in made.items()}


# (figure, case, against, column: 0 CPU, 2 PSS) for each build measured; the aims' ratios first.
def ratio_rows(prefix):
    return [
        ("calm CPU / floor CPU", f"{prefix}-calm", "floor", 0),
        *((f"{name} CPU / calm CPU", f"{prefix}-{name}", f"{prefix}-calm", 0) for name in (*STAGES, "update")),
        ("dashboard shown, 3 years / calm CPU", f"{prefix}-shown-3y", f"{prefix}-calm", 0),
        ("PSS with 3 years, dashboard hidden / floor PSS", f"{prefix}-calm-3y", "floor", 2),
        ("hidden dashboard with 3 years / calm CPU", f"{prefix}-calm-3y", f"{prefix}-calm", 0),
        ("calm CPU / workrave CPU", f"{prefix}-calm", "workrave", 0),
        ("insane CPU / floor pulse CPU", f"{prefix}-insane", "floor-pulse", 0),
        ("floor stepped 10 times a second / floor CPU (the stack's own)", "floor-stepped", "floor", 0),
        ("insane CPU / floor stepped CPU", f"{prefix}-insane", "floor-stepped", 0),
    ]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--seconds", type=int, default=60)
    ap.add_argument("--starts", type=int, default=5)
    ap.add_argument("--only", help="comma-separated case names")
    ap.add_argument("--baseline", help="another build of the program, measured beside this one as old-*")
    ap.add_argument("--update-builds", help="NEW[,OLD]: builds taking the update server from the environment, "
                    "for the update case")
    ap.add_argument("--env", action="append", default=[], help="KEY=VALUE for this build's cases")
    ap.add_argument("--parallel", type=int, default=1, help="cases measured at once")
    ap.add_argument("--profile", type=int, default=0, help="seconds of perf record per case instead")
    a = ap.parse_args()
    env = dict(item.split("=", 1) for item in a.env)

    folder = Path(tempfile.mkdtemp(prefix="fern-frugal-build-"))
    floor = build_floor(folder)
    stepped_floor = build_stepped_floor(folder)
    workrave = ensure_workrave()
    three_years = history_text(make_history(1100))
    builds = [("fern", BINARY, env)] + ([("old", Path(a.baseline), {})] if a.baseline else [])
    update_builds = [Path(b) for b in a.update_builds.split(",")] if a.update_builds else []
    # Each case beside the baseline's same case, so that a batch run at once holds both.
    per_build = [fern_cases(prefix, binary, three_years, build_env, update_builds[i] if i < len(update_builds) else None)
                 for i, (prefix, binary, build_env) in enumerate(builds)]
    cases = {}
    for same in zip(*(made.items() for made in per_build)):
        cases.update(same)
    cases.update({
        "floor": lambda d, _: d.spawn([str(floor), *FLOOR_ARGS]),
        "floor-pulse": lambda d, _: d.spawn([str(floor), *FLOOR_ARGS, "--pulse"]),
        "floor-stepped": lambda d, _: d.spawn([str(stepped_floor), *FLOOR_ARGS, "--pulse"]),
        "workrave": lambda d, _: d.spawn([workrave]),
    })
    if a.only:
        cases = {k: v for k, v in cases.items() if k in a.only.split(",")}
    if a.profile:
        for name, case in cases.items():
            print(f"\n{name} (load average {os.getloadavg()[0]:.1f}):\n{measure(case, 0, a.profile)}", flush=True)
        return

    results = {name: [] for name in cases}
    loads = []
    with ThreadPoolExecutor(max_workers=max(1, a.parallel)) as pool:
        for r in range(a.rounds):
            # Each round in its own order so that no case always follows the same neighbour.
            names = list(cases) if r % 2 == 0 else list(reversed(cases))
            for name, figures in zip(names, pool.map(lambda n: measure(cases[n], a.seconds), names)):
                results[name].append(figures)
                print(f"round {r + 1} {name}: " + ", ".join(f"{v:.2f}" for v in figures), flush=True)
            loads.append(os.getloadavg()[1])
            print(f"round {r + 1}: load average (5 min) {loads[-1]:.1f} on {os.cpu_count()} cores", flush=True)

    print(f"\nmedians of {a.rounds} rounds of {a.seconds} s, {a.parallel} at once, load average "
          f"{min(loads):.1f}-{max(loads):.1f} (tree CPU % of a core | X server + compositor % | PSS MiB | USS MiB):")
    m = {name: [med([run[i] for run in runs]) for i in range(4)] for name, runs in results.items()}
    for name, (cpu, server, pss, uss) in m.items():
        print(f"  {name:15} {cpu:6.2f} % | {server:5.2f} % | {pss:6.1f} | {uss:6.1f}")

    def ratio(x, y, i):
        return m[x][i] / m[y][i] if x in m and y in m and m[y][i] else float("nan")
    print("\nratios" + (" (this build | baseline):" if a.baseline else ":"))
    for row, old in zip(ratio_rows("fern"), ratio_rows("old")):
        what, x, y, i = row
        line = f"  {what}: {ratio(x, y, i):.2f}"
        if a.baseline:
            line += f" | {ratio(old[1], old[2], old[3]):.2f}"
        print(line)

    if a.starts:
        print("\nstart-up, exec to the window mapped / painted (median of "
              f"{a.starts}; cold = fresh home folders, warm = the same folders again):")
        starts = [(prefix, [str(binary), "--minimized"], build_env) for prefix, binary, build_env in builds]
        painted_at = {}
        for name, argv, start_env in (*starts, ("floor", [str(floor), *FLOOR_ARGS], {})):
            cold, warm = start_up(argv, a.starts, start_env)
            painted_at[name] = med([c[1] for c in cold + warm])
            print(f"  {name:10} cold {med([c[0] for c in cold]):.2f} / {med([c[1] for c in cold]):.2f} s, "
                  f"warm {med([w[0] for w in warm]):.2f} / {med([w[1] for w in warm]):.2f} s")
        for prefix, _, _ in builds:
            print(f"  {prefix}: pill painted / floor's (cold and warm together): "
                  f"{painted_at[prefix] / painted_at['floor']:.2f}")
    shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
