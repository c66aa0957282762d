#!/usr/bin/env python3
"""The Logs tab on the real program with a three-year history (1,100 recorded days of 20 to 25
applications, hourly arrays, rollups, 300 breaks, icons): the time of `renderLogs` and of
selecting another day, each as script time and as script plus the style and layout it causes, and
the Logs list's node count.

- "select a day" and "redraw, same day" are real clicks on day rows of the page's own bundle (a
  click on a day row runs `renderLogs`; when the rows are unchanged only the highlight moves).
- "renderLogs, reload with today counting" and "first draw": the Logs module, bundled on its own for
  measurement and run in the same page over the usage the page loaded, drawing into the page's own
  elements; the first as a usage reload in which today (selected) gained a second, the second from
  a fresh state each call (every drawn row and the whole detail built).
- The same rebuild with every row drawn (all 1,100) shows what drawing the list a page at a time
  saves.

A build whose command answers are still made in a JavaScript context of the shell's own can crash
its UI process on a history this long (see the stack notes); run this against a build that answers
with the JSON text in the page's own context (FERNSTROLL_BINARY=...).

    /usr/bin/python3 bench/logs_bench.py [--runs 40]
"""

import argparse
import datetime
import json
import random
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from harness import ROOT, Desktop, Program, wait_for  # noqa: E402

APPS = ["firefox", "code", "slack", "discord", "spotify", "gnome-terminal-server", "chromium", "steam",
        "obsidian", "zoom", "vlc", "nautilus", "java", "figma-linux", "thunderbird", "gimp", "inkscape",
        "blender", "libreoffice", "evince", "keepassxc", "signal-desktop", "telegram-desktop", "krita",
        "audacity", "kdenlive", "okular", "postman"]


def own_history(days=1100, seed=7):
    """A compact stand-in for bench/make_history.py where that generator is not in the tree."""
    rnd = random.Random(seed)
    usage = {"_icons": {}, "_hours": {}, "_stats": {}, "_breaks": []}
    for a in APPS[:25]:
        usage["_icons"][a] = "data:image/png;base64," + "A" * 2000
    today = (datetime.datetime.now() - datetime.timedelta(hours=4)).date()
    for n in range(1, days + 1):
        d = today - datetime.timedelta(days=n)  # calendar days
        key = f"{d.year}-{d.month}-{d.day}"
        apps = rnd.sample(APPS, rnd.randint(20, 25))
        usage[key] = {a: rnd.randint(30, 5400) for a in apps}
        usage["_hours"][key] = [rnd.randint(0, 3000) if 8 <= h < 23 else 0 for h in range(24)]
        usage["_stats"][key] = {"b": rnd.randint(0, 12), "l": rnd.randint(600, 7200), "off": rnd.randint(0, 5000)}
    now_ms = int(datetime.datetime.now().timestamp() * 1000)
    usage["_breaks"] = [{"t": now_ms - i * 3600000, "dur": 120 + i, "sit": 1500 + i} for i in range(300)]
    return usage


try:
    sys.path.insert(0, str(Path(__file__).resolve().parent))
    from make_history import make_history  # noqa: E402
except ImportError:
    make_history = own_history


MEASURE = """
  const runs = arguments[0];
  const days = arguments[1];
  const list = document.getElementById('logList');
  const rows = () => list.querySelectorAll('.mt-logrow');
  const stats = (a) => {
    const s = [...a].sort((x, y) => x - y);
    return { median: s[Math.floor(s.length / 2)], p95: s[Math.min(s.length - 1, Math.ceil(s.length * 0.95) - 1)] };
  };
  const settle = () => new Promise((r) => setTimeout(r, 30));
  // The page's clock ticks in whole milliseconds: each sample is the mean of a batch of five.
  const BATCH = 5;
  async function time(act) {
    const script = [], full = [];
    for (let i = 0; i < runs; i++) {
      let t0 = performance.now();
      for (let k = 0; k < BATCH; k++) act(i * BATCH + k);
      script.push((performance.now() - t0) / BATCH);
      await settle();
      t0 = performance.now();
      for (let k = 0; k < BATCH; k++) {
        act(i * BATCH + k);
        void document.body.offsetHeight; // the style and layout of what changed
      }
      full.push((performance.now() - t0) / BATCH);
      await settle();
    }
    return { script: stats(script), full: stats(full) };
  }
  const nodes = (el) => {
    let n = 0;
    const w = document.createTreeWalker(el, NodeFilter.SHOW_ALL);
    while (w.nextNode()) n++;
    return n;
  };
  const redraw = () => list.querySelector('.mt-logrow.sel').click();
  const select = (i) => rows()[1 + (i % 12)].click();
  const out = {};
  out.select = await time(select);
  out.redraw = await time(redraw);
  out.rows = rows().length;
  out.nodes = nodes(list);
  out.pageNodes = nodes(document.body);

  // The module on its own, over the page's usage, from a fresh state each call: every drawn row built.
  const m = globalThis.__logsBench;
  m.state.usage = await fernShell.invoke('load_usage');
  m.state.dayStart = 4;
  out.rebuild = await time(() => { m.resetLogs(); m.renderLogs(); });
  // A usage reload while today is selected and counting: today's row and the detail change.
  const today = Object.keys(m.state.usage).filter((k) => !k.startsWith('_'))
    .sort((a, b) => new Date(b.replace(/-/g, '/')) - new Date(a.replace(/-/g, '/')))[0];
  const app = Object.keys(m.state.usage[today])[0];
  out.tick = await time(() => { m.state.usage[today][app] += 1; m.renderLogs(); });

  // Scroll through the whole list: every row drawn, then the markup of all of them put back.
  for (let k = 0; k < 200 && rows().length < days; k++) {
    list.scrollTop = list.scrollHeight;
    list.dispatchEvent(new Event('scroll'));
    await new Promise((r) => setTimeout(r, 5));
  }
  out.allRows = rows().length;
  out.allNodes = nodes(list);
  const all = list.innerHTML;
  out.rebuildAll = await time(() => { list.innerHTML = all; });
  return out;
"""


def module_bundle():
    """The Logs module and its state bundled on their own, handed to the page under one name."""
    src = ROOT / "pages" / "dashboard" / "src"
    with tempfile.TemporaryDirectory() as tmp:
        entry = Path(tmp) / "entry.js"
        entry.write_text(f"import {{ state }} from '{src / 'state.js'}';\n"
                         f"import {{ renderLogs, resetLogs }} from '{src / 'logs.js'}';\n"
                         "globalThis.__logsBench = { state, renderLogs, resetLogs };\n")
        return subprocess.run([str(ROOT / "node_modules" / ".bin" / "esbuild"), str(entry), "--bundle",
                               "--format=iife", "--log-level=warning"],
                              check=True, capture_output=True, text=True).stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=40)
    a = ap.parse_args()
    usage = make_history(1100)
    days = sum(1 for k in usage if not k.startswith("_"))
    desktop = Desktop()
    try:
        desktop.data_dir.mkdir(parents=True, exist_ok=True)
        (desktop.data_dir / "usage.json").write_text(json.dumps(usage))
        program = Program(desktop)
        program.driver.set_script_timeout(300)
        try:
            def ok(body):
                r = program.run_js("dashboard", body)
                assert "err" not in r, r
                return r["ok"]
            wait_for(lambda: ok("return document.querySelectorAll('#logList .mt-logrow').length > 0 || null"),
                     timeout=30, what="usage drawn")
            wait_for(lambda: ok("return document.getElementById('welcome').hidden"), timeout=10)
            ok("document.querySelector('.mt-navi[data-tab=\"logs\"]').click();"
               "await new Promise((r) => setTimeout(r, 1200));")
            ok(module_bundle())
            r = program.run_js("dashboard", MEASURE, a.runs, days)
            assert "err" not in r, r
            r = r["ok"]
        finally:
            program.close()
    finally:
        desktop.close()
    print(f"Logs tab, {days} recorded days ({len(json.dumps(usage)) / 1048576:.2f} MiB usage.json), "
          f"{a.runs} batches of 5 each; ms per call as median / p95 (timings on a shared machine are noisy)")

    def line(name, m):
        print(f"  {name:<38} script {m['script']['median']:6.2f} / {m['script']['p95']:6.2f}"
              f"   with style+layout {m['full']['median']:6.2f} / {m['full']['p95']:6.2f}")
    line("select a day (click)", r["select"])
    line("redraw, same day (click)", r["redraw"])
    line("renderLogs, reload with today counting", r["tick"])
    line(f"renderLogs, first draw ({r['rows']} rows)", r["rebuild"])
    line(f"all {r['allRows']} rows' markup put back", r["rebuildAll"])
    print(f"  Logs list: {r['rows']} rows drawn, {r['nodes']} nodes (whole page {r['pageNodes']}); "
          f"after scrolling to the end {r['allRows']} rows, {r['allNodes']} nodes")

if __name__ == "__main__":
    main()
