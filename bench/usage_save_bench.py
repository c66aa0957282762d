#!/usr/bin/env python3
"""One usage save end to end on the real program: the page's serialisation, the command bridge, the
native parse and the sorted compact write to disk, for about three years of history (1,100 days of
25 applications with hours and rollups, 300 breaks). Prints the median of repeated saves.

    /usr/bin/python3 bench/usage_save_bench.py [--runs 15]
"""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from harness import Desktop, Program  # noqa: E402

MEASURE = """
  const days = 1100, apps = 25, runs = arguments[0];
  const usage = { _icons: {}, _hours: {}, _stats: {}, _breaks: [] };
  const names = Array.from({ length: apps }, (_, i) => `app-${i}`);
  for (const a of names) usage._icons[a] = `data:image/png;base64,${'A'.repeat(4000)}`;
  const now = Date.now();
  for (let d = days; d >= 1; d--) {
    const t = new Date(now - d * 86400000);
    const key = `${t.getFullYear()}-${t.getMonth() + 1}-${t.getDate()}`;
    usage[key] = Object.fromEntries(names.map((a, i) => [a, 60 * ((d * 7 + i * 13) % 240)]));
    usage._hours[key] = Array.from({ length: 24 }, (_, h) => (h >= 8 && h < 20 ? 1800 + h : 0));
    usage._stats[key] = { b: d % 9, l: 1200 + d, off: 600 + d };
  }
  for (let i = 0; i < 300; i++) usage._breaks.push({ t: now - i * 3600000, dur: 120 + i, sit: 1500 + i });
  const times = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    await fernShell.invoke('save_usage', { usage });
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)], bytes: JSON.stringify(usage).length, times };
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=15)
    a = ap.parse_args()
    desktop = Desktop()
    try:
        program = Program(desktop, args=["--minimized"])
        try:
            r = program.run_js("dashboard", MEASURE, a.runs)["ok"]
        finally:
            program.close()
    finally:
        desktop.close()
    print(f"usage save end to end ({r['bytes'] / 1048576:.2f} MiB document): median {r['median']:.1f} ms "
          f"over {a.runs} saves (min {r['times'][0]:.1f}, max {r['times'][-1]:.1f})")


if __name__ == "__main__":
    main()
