#!/usr/bin/env python3
"""The Graphs tab on the real program with a three-year history (bench/make_history.py: 1,100 days
of 20-25 applications with hours and rollups, 300 breaks, written into the data folder before start):

- a pointer move over the chart, per view and granularity: the hover's share of the animation frame
  (its lookups on the drawn paths, the hover layer and its layout), median and 95th percentile, and
  how many hover redraws five moves inside one frame cause;
- opening the tab with its draw-on (click to layout done, and to the next frame);
- one switch of each control, and the smoothness slider (a redraw without the draw-on).

    /usr/bin/python3 bench/graphs_bench.py [--moves 60] [--runs 15] [--days 1100]

Timings on a shared machine are noisy: compare medians, builds side by side in one period
(FERNSTROLL_BINARY picks the build).
"""

import argparse

from benchkit import calibrate, start

PAGE_HELPERS = """
  const q = (s) => document.querySelector(s);
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const stats = (list) => {
    const s = [...list].sort((a, b) => a - b);
    return { median: s[Math.floor(s.length / 2)], p95: s[Math.min(s.length - 1, Math.floor(s.length * 0.95))], n: s.length };
  };
  const press = (attr, value) => q(`[${attr}="${value}"]`).click();
"""

HOVER = PAGE_HELPERS + """
  const [view, gran, moves] = arguments;
  press('data-saview', view);
  press('data-sagran', gran);
  await new Promise((r) => setTimeout(r, 1300));
  const wrap = q('#saChartWrap');
  const tip = q('#saTip');
  const box = wrap.getBoundingClientRect();
  const zoom = 0.9;
  const times = [];
  for (let k = 0; k < moves; k++) {
    const x = box.left + 50 + ((k * 37) % Math.max(1, box.width - 100));
    let t1 = 0;
    // Frame callbacks run in the order asked: this one, the hover's, then the closing one.
    const done = new Promise((resolve) => {
      requestAnimationFrame(() => { t1 = performance.now(); });
      wrap.dispatchEvent(new MouseEvent('mousemove', { clientX: x * zoom, clientY: (box.top + 80) * zoom, bubbles: true }));
      requestAnimationFrame(() => { void tip.offsetWidth; times.push(performance.now() - t1); resolve(); });
    });
    await done;
  }
  // Five moves inside one frame: how many times the hover layer is redrawn (each redraw, a rebuild
  // or a move of the layer in place, reaches the observer as one batch of changes).
  let rebuilt = 0;
  const obs = new MutationObserver(() => { rebuilt++; });
  obs.observe(tip, { childList: true, subtree: true, attributes: true, characterData: true });
  await frame();
  for (let k = 0; k < 5; k++) {
    wrap.dispatchEvent(new MouseEvent('mousemove', { clientX: (box.left + 100 + k * 20) * zoom, clientY: (box.top + 80) * zoom }));
  }
  await frame();
  await frame();
  obs.disconnect();
  wrap.dispatchEvent(new MouseEvent('mouseleave'));
  return { ...stats(times), rebuilt, series: document.querySelectorAll('#saChart path[id^="saLine"]').length };
"""

OPEN_TAB = PAGE_HELPERS + """
  const runs = arguments[0];
  const sync = [];
  const toFrame = [];
  for (let i = 0; i < runs; i++) {
    q('[data-tab="overview"]').click();
    await frame();
    await frame();
    const t0 = performance.now();
    q('[data-tab="graphs"]').click();
    void document.body.offsetHeight;
    sync.push(performance.now() - t0);
    await frame();
    toFrame.push(performance.now() - t0);
  }
  return { sync: stats(sync), toFrame: stats(toFrame) };
"""

SWITCHES = PAGE_HELPERS + """
  const runs = arguments[0];
  const controls = [
    ['view', 'data-saview', ['categories', 'goal', 'historical']],
    ['metric', 'data-sametric', ['breaks', 'screen']],
    ['granularity', 'data-sagran', ['week', 'day']],
    ['shape', 'data-sashape', ['rate', 'cumulative']],
    ['mode', 'data-samode', ['lines', 'glow', 'area']],
  ];
  const out = {};
  const time = (fn) => { const t0 = performance.now(); fn(); void document.body.offsetHeight; return performance.now() - t0; };
  for (const [name, attr, values] of controls) {
    const list = [];
    for (let i = 0; i < runs; i++) {
      list.push(time(() => press(attr, values[i % values.length])));
      await frame();
    }
    press(attr, values[values.length - 1]);
    out[name] = stats(list);
  }
  const legend = [];
  for (let i = 0; i < runs; i++) {
    legend.push(time(() => q('.sa-chip').click()));
    await frame();
  }
  if (q('.sa-chip.off')) q('.sa-chip.off').click();
  out['legend chip'] = stats(legend);
  const slider = q('#saSmooth');
  const smooth = [];
  for (let i = 0; i < runs; i++) {
    slider.value = String((i * 13) % 101);
    smooth.push(time(() => slider.dispatchEvent(new Event('input', { bubbles: true }))));
    await frame();
  }
  out['smoothness (redraw, no draw-on)'] = stats(smooth);
  return out;
"""


class PageLost(Exception):
    pass


def js(program, body, *args):
    try:
        r = program.run_js("dashboard", body, *args)
    except Exception as e:  # the driver drops a page it thinks crashed or hung
        raise PageLost(type(e).__name__) from e
    if "err" in r:
        raise RuntimeError(r["err"])
    return r["ok"]


def fmt(s):
    return f"median {s['median']:.2f} ms, p95 {s['p95']:.2f} ms"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--moves", type=int, default=60)
    ap.add_argument("--runs", type=int, default=15)
    ap.add_argument("--days", type=int, default=1100)
    a = ap.parse_args()
    desktop, program = start(a.days)
    try:
        calibrate(program)
        js(program, "document.querySelector('[data-tab=\"graphs\"]').click();"
                    "await new Promise((r) => setTimeout(r, 1500));")
        open_and_switch(program, a)
        print("pointer move over the chart (hover frame work + layout):")
        for view in ("historical", "categories", "goal"):
            for gran in ("week", "day"):
                r = js(program, HOVER, view, gran, a.moves)
                print(f"  {view:<10} {gran:<4} {r['series']} lines: {fmt(r)} over {r['n']} moves; "
                      f"5 moves in one frame -> {r['rebuilt']} hover redraw(s)")
    except PageLost as e:
        print(f"the driver lost the page ({e}); figures above are complete")
    finally:
        program.close()
        desktop.close()


def open_and_switch(program, a):
    js(program, "document.querySelector('[data-saview=\"historical\"]').click();"
                "document.querySelector('[data-sagran=\"day\"]').click();")
    r = js(program, OPEN_TAB, a.runs)
    print(f"open the tab with its draw-on: click to layout {fmt(r['sync'])}; to next frame {fmt(r['toFrame'])}")
    r = js(program, SWITCHES, a.runs)
    print("one switch (click to layout):")
    for name, s in r.items():
        print(f"  {name:<32} {fmt(s)}")


if __name__ == "__main__":
    main()
