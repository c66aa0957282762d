#!/usr/bin/env python3
"""The usage document's round trips end to end on the real program, for a made three-year history
(bench/make_history.py: 1,100 days of 20-25 applications, hours, rollups, 300 breaks, 25 icons):
`load_usage` (file read, native parse, the answer's text into the page and its parse there) and
`save_usage` of the loaded document (the page's serialisation, the native parse and the sorted
compact atomic write). Prints the median of repeated calls of each.

    /usr/bin/python3 bench/usage_bench.py [--runs 21] [--days 1100]
"""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from harness import Desktop, Program  # noqa: E402
from make_history import history_text, make_history  # noqa: E402

MEASURE = """
  const [cmd, runs] = arguments;
  let usage = await fernShell.invoke('load_usage');
  const times = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    if (cmd === 'load_usage') usage = await fernShell.invoke('load_usage');
    else await fernShell.invoke('save_usage', { usage });
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)], times };
"""


def measure(days, runs):
    desktop = Desktop()
    try:
        text = history_text(make_history(days))
        desktop.data_dir.mkdir(parents=True)
        (desktop.data_dir / "usage.json").write_text(text)
        program = Program(desktop, args=["--minimized"])
        try:
            return len(text.encode()), {cmd: program.run_js("dashboard", MEASURE, cmd, runs)["ok"]
                                        for cmd in ("load_usage", "save_usage")}
        finally:
            program.close()
    finally:
        desktop.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=21)
    ap.add_argument("--days", type=int, default=1100)
    a = ap.parse_args()
    size, results = measure(a.days, a.runs)
    for cmd, r in results.items():
        print(f"{cmd} round trip, {a.days} days ({size / 1024:.0f} KiB): median {r['median']:.1f} ms "
              f"over {a.runs} calls (min {r['times'][0]:.1f}, max {r['times'][-1]:.1f})")


if __name__ == "__main__":
    main()
