#!/usr/bin/env python3
"""renderHabits and renderBreaks on the real program with about three years of history (1,100 days
of 25 applications with hours and rollups, 300 logged breaks). The two render functions are bundled
on their own and run inside the running dashboard page, on its own markup and web engine, over the
history handed in as JSON text; the page itself exposes nothing for this. (The history is not put in
"usage.json": the shell's reply of a document that size still crashes the program at start.) Prints the
median and 95th percentile per function: the script alone, and with the style and layout pass the
change causes (the tab open, its worst case). Timings on a shared machine are noisy: read medians.

    /usr/bin/python3 bench/habits_bench.py [--runs 200] [--days 1100]
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from harness import Desktop, Program, wait_for  # noqa: E402
from history import make_history  # noqa: E402

SRC = ROOT / "pages" / "dashboard" / "src"
ENTRY = f"""
import {{ breaksModel, renderBreaks }} from {json.dumps(str(SRC / 'breaks.js'))};
import {{ habitsModel, renderHabits }} from {json.dumps(str(SRC / 'habits.js'))};
import {{ state, viewData }} from {json.dumps(str(SRC / 'state.js'))};

const pct = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
const figures = (times) => {{
  const s = [...times].sort((a, b) => a - b);
  return {{ median: pct(s, 0.5), p95: pct(s, 0.95), min: s[0], max: s[s.length - 1] }};
}};

window.__habitsBench = async (runs, text) => {{
  const {{ usage, life }} = JSON.parse(text);
  state.usage = usage;
  state.life = life;
  const out = {{ days: Object.keys(usage).filter((k) => !k.startsWith('_')).length, breaks: usage._breaks.length }};
  for (const [name, fn, tab] of [['renderHabits', renderHabits, 'health'], ['renderBreaks', renderBreaks, 'breaks']]) {{
    document.querySelector(`.mt-navi[data-tab="${{tab}}"]`).click();
    await new Promise((r) => setTimeout(r, 1500));
    for (let i = 0; i < 10; i++) fn();
    const script = [];
    const withLayout = [];
    for (let i = 0; i < runs; i++) {{
      void document.body.offsetHeight;
      const t0 = performance.now();
      fn();
      const t1 = performance.now();
      void document.body.offsetHeight;
      const t2 = performance.now();
      script.push(t1 - t0);
      withLayout.push(t2 - t0);
    }}
    out[name] = {{ script: figures(script), layout: figures(withLayout) }};
  }}
  for (const [name, fn] of [['habitsModel', habitsModel], ['breaksModel', breaksModel]]) {{
    const times = [];
    for (let i = 0; i < runs; i++) {{
      const t0 = performance.now();
      fn(viewData());
      times.push(performance.now() - t0);
    }}
    out[name] = {{ script: figures(times) }};
  }}
  return out;
}};
"""


def bundle():
    with tempfile.TemporaryDirectory() as tmp:
        entry = Path(tmp) / "entry.js"
        entry.write_text(ENTRY)
        out = subprocess.run([str(ROOT / "node_modules" / ".bin" / "esbuild"), str(entry), "--bundle",
                              "--format=iife", "--target=es2022", "--minify", "--log-level=warning"],
                             capture_output=True, text=True, check=True)
        return out.stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=200)
    ap.add_argument("--days", type=int, default=1100)
    a = ap.parse_args()
    code = bundle()
    usage, life = make_history(a.days, apps=25)
    desktop = Desktop()
    try:
        program = Program(desktop)
        try:
            wait_for(lambda: program.run_js("dashboard", "return !!document.querySelector('#warnOpts input')")["ok"],
                     what="dashboard start-up")
            program.page("dashboard").execute_script(code)
            program.driver.set_script_timeout(600)
            r = program.run_js("dashboard", "return await window.__habitsBench(arguments[0], arguments[1]);",
                               a.runs, json.dumps({"usage": usage, "life": life}))
            assert "err" not in r, r
            r = r["ok"]
        finally:
            program.close()
    finally:
        desktop.close()
    load = os.getloadavg()[0]
    print(f"{r['days']} days, {r['breaks']} logged breaks, {a.runs} runs each; ms, whole-ms timer; "
          f"load average {load:.1f} on {os.cpu_count()} cores")
    for name in ("renderHabits", "renderBreaks", "habitsModel", "breaksModel"):
        for kind, label in (("script", "script"), ("layout", "with style+layout")):
            if kind not in r[name]:
                continue
            f = r[name][kind]
            print(f"  {name:13s} {label:18s} median {f['median']:6.2f}  p95 {f['p95']:6.2f}  "
                  f"(min {f['min']:.2f}, max {f['max']:.2f})")


if __name__ == "__main__":
    main()
