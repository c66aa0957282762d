#!/usr/bin/env python3
"""What the Overview and Insights cost on the real program with a three-year history (1,100 days of
20-25 applications with hours and rollups, 300 breaks), the dashboard shown:

  - one `renderData` and one whole usage redraw (`renderUsagePanels`, as the 10 s reload runs it),
    median and 95th percentile;
  - opening Insights, switching its range and hovering a heatmap cell: the time of the handler and
    the time until the next frame has been drawn, median per action; and whether a pointer move
    touched anything but the tooltip.

The page has no hooks for measuring: the redraws are found by the element lookups they make
(document.getElementById is wrapped), a redraw's end is the end of its task (a message posted at
its start arrives right after), and usage redraws are started the way the pill starts them, by a
`hud-state` whose break count rose. Figures on a shared machine are noisy: read the medians.

    /usr/bin/python3 bench/views_bench.py [--samples 30]
"""

import argparse
import datetime
import json
import random
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from harness import Desktop, Program, wait_for  # noqa: E402

DAY_START = 4
APPS = ([f"{n}.exe" for n in (
    "chrome", "msedge", "firefox", "steam", "valorant", "cs2", "explorer", "code", "devenv", "windowsterminal",
    "pwsh", "discord", "slack", "teams", "zoom", "spotify", "vlc", "notion", "obsidian", "winword", "excel",
    "figma", "photoshop", "minecraft")] + [f"tool-{i}" for i in range(16)])


def history(days=1100, seed=7):
    """A three-year usage document, newest day today."""
    rng = random.Random(seed)
    today = (datetime.datetime.now() - datetime.timedelta(hours=DAY_START)).date()
    usage = {"_icons": {}, "_hours": {}, "_stats": {}, "_breaks": []}
    for exe in APPS[:10]:
        usage["_icons"][exe] = "data:image/png;base64," + "A" * 3000
    for back in range(days):
        day = today - datetime.timedelta(days=back)
        key = f"{day.year}-{day.month}-{day.day}"
        apps = rng.sample(APPS, rng.randint(20, 25))
        usage[key] = {a: rng.randint(60, 5400) for a in apps}
        usage["_hours"][key] = [rng.randint(0, 3000) if 8 <= h <= 23 or h < 2 else 0 for h in range(24)]
        usage["_stats"][key] = {"b": rng.randint(0, 9), "l": rng.randint(600, 7200), "off": rng.randint(0, 3600)}
    now = time.time()
    for i in range(300):
        usage["_breaks"].append({"t": int((now - (300 - i) * 1200) * 1000), "sit": rng.randint(0, 3600),
                                 "dur": rng.randint(0, 900)})
    return usage


# Records each element lookup with its time, and the end of the task a redraw runs in.
INSTALL = """
  if (window.__bench) return;
  const log = [];
  const orig = Document.prototype.getElementById;
  const ends = new Map(); // start time -> end time
  const channel = new MessageChannel();
  let pending = null;
  channel.port1.onmessage = () => { ends.set(pending, performance.now()); pending = null; };
  document.getElementById = function (id) {
    const t = performance.now();
    log.push([id, t]);
    if (id === 'ovPills' && pending === null) { pending = t; channel.port2.postMessage(0); }
    return orig.call(this, id);
  };
  window.__bench = { log, ends };
"""

# From the lookups: renderData runs from its first lookup ('ovPills') to the last look at 'stHeat'
# (the hover wiring's check, the last thing it does); the whole redraw to the end of its task.
COLLECT = """
  const { log, ends } = window.__bench;
  const out = [];
  for (let i = 0; i < log.length; i++) {
    if (log[i][0] !== 'ovPills') continue;
    const start = log[i][1];
    let last = null;
    let lifetime = null;
    let inLifetime = false;
    for (let j = i + 1; j < log.length && log[j][0] !== 'ovPills'; j++) {
      if (log[j][0] === 'stSplitTag') inLifetime = true;
      if (!inLifetime && log[j][0] === 'stHeat') last = log[j][1];
      if (inLifetime && log[j][0] === 'stSplitLeg') { lifetime = log[j][1]; break; }
    }
    out.push({ start, data: last === null ? null : last - start, both: lifetime === null ? null : lifetime - start,
               task: ends.has(start) ? ends.get(start) - start : null });
  }
  log.length = 0;
  ends.clear();
  return out;
"""

# One action: the handler's own time, then until two animation frames later (the frame that shows it).
ACTION = """
  const [kind, arg] = arguments;
  const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  await frames();
  let target;
  const t0 = performance.now();
  if (kind === 'click') {
    document.querySelector(arg).click();
  } else {
    const cells = document.querySelectorAll('#stHeat .mt-hc');
    target = cells[arg % cells.length];
    const r = target.getBoundingClientRect();
    target.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, clientX: (r.left + 2) * 0.9, clientY: (r.top + 2) * 0.9 }));
  }
  const handler = performance.now() - t0;
  await frames();
  return { handler, frame: performance.now() - t0 };
"""

# Counts the elements a pointer move changed outside the tooltip.
HOVER_TOUCHES = """
  const changed = new Set();
  const obs = new MutationObserver((list) => {
    for (const m of list) if (!document.getElementById('insTip').contains(m.target)) changed.add(m.target);
  });
  obs.observe(document.getElementById('mt'), { subtree: true, childList: true, attributes: true, characterData: true });
  const cells = document.querySelectorAll('#stHeat .mt-hc');
  for (let i = 0; i < 40; i++) {
    const r = cells[(i * 7) % cells.length].getBoundingClientRect();
    cells[(i * 7) % cells.length].dispatchEvent(new MouseEvent('mousemove', { bubbles: true, clientX: (r.left + 2) * 0.9, clientY: (r.top + 2) * 0.9 }));
  }
  await new Promise((r) => setTimeout(r, 50));
  obs.disconnect();
  return changed.size;
"""


def js(program, body, *args):
    answer = program.run_js("dashboard", body, *args)
    if "err" in answer:
        raise RuntimeError(answer["err"])
    return answer["ok"]


def stats(values):
    values = sorted(v for v in values if v is not None)
    if not values:
        return "n/a"
    median = values[len(values) // 2]
    p95 = values[min(len(values) - 1, int(round(0.95 * (len(values) - 1))))]
    return f"median {median:6.2f} ms   p95 {p95:6.2f} ms   (n={len(values)})"


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--samples", type=int, default=30)
    args = ap.parse_args()

    usage = history()
    desktop = Desktop()
    program = None
    try:
        desktop.data_dir.mkdir(parents=True, exist_ok=True)
        (desktop.data_dir / "usage.json").write_text(json.dumps(usage))
        life = {"breaks": 2400, "longestSitSec": 9000, "screenSec": 30_000_000, "offScreenSec": 3_000_000,
                "currentStreak": 40}
        (desktop.data_dir / "config.json").write_text(json.dumps({"life": life}))
        print(f"usage.json: {len(json.dumps(usage)) / 1e6:.1f} MB, {sum(1 for k in usage if not k.startswith('_'))} days")
        program = Program(desktop)
        wait_for(lambda: js(program, "return document.querySelectorAll('#stTable .mt-trow').length > 20"),
                 timeout=30, what="history drawn")
        js(program, INSTALL)
        # How busy the machine is: a fixed loop in the page (about 15 ms on an idle core of this kind).
        loop = js(program, "const t = performance.now(); let s = 0; for (let i = 0; i < 1e7; i++) s += i % 7;"
                           "return performance.now() - t + (s < 0 ? 1 : 0);")
        print(f"calibration: a fixed 1e7-step loop in the page took {loop:.0f} ms")

        # Usage redraws as the pill starts them: a hud-state whose breaks rose, then the 500 ms reload.
        for i in range(args.samples):
            js(program, "await fernShell.emit('hud-state', { elapsed: 100, breaks: arguments[0], longest: 0 });"
                        "await new Promise((r) => setTimeout(r, 750));", 1000 + i)
        reloads = js(program, COLLECT)
        print("usage redraw (renderUsagePanels, Overview tab shown)")
        print(f"  renderData             {stats([r['data'] for r in reloads])}")
        print(f"  + renderLifetime       {stats([r['both'] for r in reloads])}")
        print(f"  renderUsagePanels      {stats([r['task'] for r in reloads])}")

        # The case the 10 s reload is about: the window closed (hidden), the program running on.
        js(program, "await fernShell.invoke('close_dashboard'); await new Promise((r) => setTimeout(r, 1500));")
        state = js(program, "return document.visibilityState")
        for i in range(args.samples):
            js(program, "await fernShell.emit('hud-state', { elapsed: 100, breaks: arguments[0], longest: 0 });"
                        "await new Promise((r) => setTimeout(r, 750));", 3000 + i)
        hidden = js(program, COLLECT)
        print(f"usage redraw with the dashboard hidden (visibilityState {state})")
        print(f"  renderData             {stats([r['data'] for r in hidden])}")
        print(f"  + renderLifetime       {stats([r['both'] for r in hidden])}")
        print(f"  renderUsagePanels      {stats([r['task'] for r in hidden])}")
        js(program, "await fernShell.invoke('show_self');"
                    "await new Promise((r) => setTimeout(r, 1500));")

        js(program, "document.querySelector('[data-tab=\"stats\"]').click();"
                    "await new Promise((r) => setTimeout(r, 1500));")
        rise = 5000
        for span in range(4):  # every range once more, All time among them
            for _ in range(max(1, args.samples // 4)):
                rise += 1
                js(program, "await fernShell.emit('hud-state', { elapsed: 100, breaks: arguments[0], longest: 0 });"
                            "await new Promise((r) => setTimeout(r, 750));", rise)
            js(program, "document.getElementById(`span${arguments[0]}`).click();", span)
        by_range = js(program, COLLECT)
        print("usage redraw with Insights shown, over the four ranges")
        print(f"  renderData             {stats([r['data'] for r in by_range])}")
        print(f"  + renderLifetime       {stats([r['both'] for r in by_range])}")
        print(f"  renderUsagePanels      {stats([r['task'] for r in by_range])}")

        actions = {"open Insights": [], "switch range": [], "hover heatmap": []}
        for i in range(args.samples):
            js(program, "document.querySelector('[data-tab=\"overview\"]').click();")
            actions["open Insights"].append(js(program, ACTION, "click", '[data-tab="stats"]'))
            actions["switch range"].append(js(program, ACTION, "click", f"#span{(i + 1) % 4}"))
            actions["hover heatmap"].append(js(program, ACTION, "hover", i * 11))
        print("actions (handler / until the next frame is drawn), median")
        for name, runs in actions.items():
            print(f"  {name:22} {median([r['handler'] for r in runs]):6.2f} ms / {median([r['frame'] for r in runs]):6.2f} ms")
        js(program, COLLECT)
        touched = js(program, HOVER_TOUCHES)
        print(f"  elements a pointer move changed outside the tooltip: {touched}")
    finally:
        if program:
            program.close()
        desktop.close()


if __name__ == "__main__":
    main()
