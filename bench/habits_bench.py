#!/usr/bin/env python3
"""renderHabits and renderBreaks on the real program with a three-year history (bench/make_history.py:
1,100 days of 20-25 applications with hours and rollups, 300 logged breaks, written into the data
folder before start with matching lifetime counters): each as the page's own usage redraw runs it,
median and 95th percentile, with the Overview shown (both tabs hidden) and with its own tab shown;
and opening each tab (click to layout done, the entrance included).

How redraws are found and timed: bench/benchkit.py. Figures on a shared machine are noisy: read
the medians, and compare builds side by side in one period (FERNSTROLL_BINARY picks the build).

    /usr/bin/python3 bench/habits_bench.py [--samples 30] [--days 1100]
"""

import argparse

from benchkit import calibrate, figures, js, span, start, usage_redraws

OPEN_TAB = """
  const [tab, runs] = arguments;
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const times = [];
  for (let i = 0; i < runs; i++) {
    document.querySelector('[data-tab="overview"]').click();
    await frame();
    await frame();
    const t0 = performance.now();
    document.querySelector(`[data-tab="${tab}"]`).click();
    void document.body.offsetHeight;
    times.push(performance.now() - t0);
  }
  return times;
"""


def habits(task):
    return span(task, "hlRings", lambda i: i == "brGauge")


def breaks(task):
    return span(task, "brGauge", lambda i: not i.startswith("br"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--samples", type=int, default=30)
    ap.add_argument("--days", type=int, default=1100)
    a = ap.parse_args()
    desktop, program = start(a.days, settings={"goal": 3})
    try:
        calibrate(program)
        hidden = usage_redraws(program, a.samples, 1000)
        print("in the usage redraw, Overview shown")
        print(f"  renderHabits   {figures([habits(t) for t in hidden])}")
        print(f"  renderBreaks   {figures([breaks(t) for t in hidden])}")
        rise = 2000
        for tab, name, measure in (("health", "renderHabits", habits), ("breaks", "renderBreaks", breaks)):
            js(program, f"document.querySelector('[data-tab=\"{tab}\"]').click();"
                        "await new Promise((r) => setTimeout(r, 1500));")
            shown = usage_redraws(program, a.samples, rise)
            rise += 1000
            print(f"in the usage redraw, its tab shown: {name} {figures([measure(t) for t in shown])}")
        for tab, label in (("health", "Habits"), ("breaks", "Breaks")):
            print(f"open {label:7} (click to layout)  {figures(js(program, OPEN_TAB, tab, a.samples))}")
    finally:
        program.close()
        desktop.close()


if __name__ == "__main__":
    main()
