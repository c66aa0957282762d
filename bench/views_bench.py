#!/usr/bin/env python3
"""What the Overview and Insights cost on the real program with a three-year history
(bench/make_history.py: 1,100 days of 20-25 applications with hours and rollups, 300 breaks, written
into the data folder before start), the dashboard shown:

  - one `renderData` and one whole usage redraw (`renderUsagePanels`, as the 10 s reload runs it),
    median and 95th percentile, with the Overview shown, the window hidden, and Insights shown; the
    whole redraw to its task's end (which may hold a frame the engine drew before the task's
    closing message) and to its last write (the Breaks calendar, a few elements);
  - opening Insights, switching its range and hovering a heatmap cell: the time of the handler and
    the time until the next frame has been drawn, median and 95th percentile per action; and
    whether a pointer move touched anything but the tooltip.

How redraws are found and timed: bench/benchkit.py. Figures on a shared machine are noisy: read
the medians, and compare builds side by side in one period (FERNSTROLL_BINARY picks the build).

    /usr/bin/python3 bench/views_bench.py [--samples 30] [--days 1100]
"""

import argparse

from benchkit import calibrate, figures, js, span, start, to_last_lookup, usage_redraws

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


def report(title, tasks):
    print(title)
    if not tasks:
        print("  no usage redraw ran (a build that holds a hidden window's events draws nothing hidden)")
        return
    print(f"  renderData             {figures([span(t, 'ovPills', lambda i: i == 'stSplitTag') for t in tasks])}")
    print(f"  renderUsagePanels      {figures([span(t, 'ovPills') for t in tasks])}  to its task's end")
    print(f"  renderUsagePanels      {figures([to_last_lookup(t, 'ovPills') for t in tasks])}  to its last write")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--samples", type=int, default=30)
    ap.add_argument("--days", type=int, default=1100)
    args = ap.parse_args()

    desktop, program = start(args.days)
    try:
        calibrate(program)
        report("usage redraw (renderUsagePanels, Overview tab shown)", usage_redraws(program, args.samples, 1000))

        # The case the 10 s reload is about: the window closed (hidden), the program running on.
        js(program, "await fernShell.invoke('close_dashboard'); await new Promise((r) => setTimeout(r, 1500));")
        state = js(program, "return document.visibilityState")
        report(f"usage redraw with the dashboard hidden (visibilityState {state})",
               usage_redraws(program, args.samples, 3000))
        js(program, "await fernShell.invoke('show_self'); await new Promise((r) => setTimeout(r, 1500));")

        js(program, "document.querySelector('[data-tab=\"stats\"]').click();"
                    "await new Promise((r) => setTimeout(r, 1500));")
        tasks = []
        for n in range(4):  # every range, All time among them
            js(program, "document.getElementById(`span${arguments[0]}`).click();"
                        "if (window.__bench) window.__bench.length = 0;", n)  # the switch is timed below
            tasks += usage_redraws(program, max(1, args.samples // 4), 5000 + 100 * n)
        report("usage redraw with Insights shown, over the four ranges", tasks)

        actions = {"open Insights": [], "switch range": [], "hover heatmap": []}
        for i in range(args.samples):
            js(program, "document.querySelector('[data-tab=\"overview\"]').click();")
            actions["open Insights"].append(js(program, ACTION, "click", '[data-tab="stats"]'))
            actions["switch range"].append(js(program, ACTION, "click", f"#span{(i + 1) % 4}"))
            actions["hover heatmap"].append(js(program, ACTION, "hover", i * 11))
        print("actions: the handler, and until the next frame is drawn")
        for name, runs in actions.items():
            print(f"  {name:14} handler {figures([r['handler'] for r in runs])}")
            print(f"  {'':14} frame   {figures([r['frame'] for r in runs])}")
        touched = js(program, HOVER_TOUCHES)
        print(f"  elements a pointer move changed outside the tooltip: {touched}")
    finally:
        program.close()
        desktop.close()


if __name__ == "__main__":
    main()
