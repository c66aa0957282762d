#!/usr/bin/env python3
"""The usage document's round trips end to end on the real program, for a made three-year history
(bench/make_history.py: 1,100 days of 20-25 applications, hours, rollups, 300 breaks, 25 icons):
`load_usage` (file read, native parse, the answer's text into the page and its parse there; an
unchanged file is answered from memory, so it is also timed with the file changed before each call) and
`save_usage` of the loaded document (the page's serialisation, the native parse and the sorted
compact atomic write). Prints the median of repeated calls of each, and for each the CPU time per
call of the native process and of the web process (where the pages' scripts run), the page's own
serialisation of a save's call as the bridge posts it, and what a byte-order pass over the document
(inByteOrder) costs in the page: the pill's save ran one before every call until the pill kept its
copy in order as it grows.

With two builds (--baseline B, beside this one or --binary A), their saves first run side by side:
both programs at once on their own desktops, one call of each in turn, so that both see the same
load of the machine; the round trip and each process's CPU time of each call. Then each alone.

    /usr/bin/python3 bench/usage_bench.py [--runs 21] [--days 1100] [--baseline B] [--binary A ...]
"""

import argparse
import os
import statistics
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import harness  # noqa: E402
from harness import Desktop, Program  # noqa: E402
from make_history import history_text, make_history  # noqa: E402
from benchkit import tree  # noqa: E402

MEASURE = """
  const [cmd, runs] = arguments;
  let usage = await fernShell.invoke('load_usage');
  // Sent out of byte order (a new day last, past the pill, which keeps its copy in order): written anew.
  if (cmd === 'save_usage, a new day last') usage['9999-1-1'] = { firefox: 1 };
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

SERIALISE = """
  const usage = await fernShell.invoke('load_usage');
  const times = [];
  for (let i = 0; i < arguments[0]; i++) {
    const t0 = performance.now();
    const text = JSON.stringify({ t: 'invoke', cmd: 'save_usage', args: { usage } });
    text.includes('\\\\ud');
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
"""

# inByteOrder (pages/shared/byte-order.js, its text run in the page's engine) over the document;
# a whole batch is timed, since the page's clock counts whole milliseconds.
BYTE_ORDER = (Path(__file__).resolve().parents[1] / "pages" / "shared" / "byte-order.js").read_text().replace(
    "export function", "function") + """
  const usage = await fernShell.invoke('load_usage');
  const batches = [];
  for (let i = 0; i < 5; i++) {
    const t0 = performance.now();
    for (let j = 0; j < arguments[0]; j++) if (inByteOrder(usage) !== usage) throw new Error('rebuilt');
    batches.push((performance.now() - t0) / arguments[0]);
  }
  batches.sort((a, b) => a - b);
  return batches[2];
"""


ONE_LOAD = """
  const t0 = performance.now();
  await fernShell.invoke('load_usage');
  return performance.now() - t0;
"""


def cpu_ns(pids):
    """CPU time of every thread of the processes, in nanoseconds (the kernel's scheduler account)."""
    total = 0
    for p in pids:
        for stat in Path(f"/proc/{p}/task").glob("*/schedstat"):
            try:
                total += int(stat.read_text().split()[0])
            except (OSError, IndexError, ValueError):
                pass
    return total


def load_average():
    return "load average " + " ".join(f"{x:.2f}" for x in os.getloadavg())


def measure(days, runs):
    desktop = Desktop()
    try:
        text = history_text(make_history(days))
        desktop.data_dir.mkdir(parents=True)
        (desktop.data_dir / "usage.json").write_text(text)
        program = Program(desktop, args=["--minimized"])
        try:
            results = {}
            for cmd in ("load_usage", "save_usage", "save_usage, a new day last"):
                native = program.pid()
                web = [p for p in tree(native) if p != native]
                before = cpu_ns([native]), cpu_ns(web)
                results[cmd] = program.run_js("dashboard", MEASURE, cmd, runs)["ok"]
                # the calls and one load before them
                calls = runs + 1
                results[cmd]["native_ms"] = (cpu_ns([native]) - before[0]) / 1e6 / calls
                results[cmd]["web_ms"] = (cpu_ns(web) - before[1]) / 1e6 / calls
            # The same file changed before each call: read and parsed anew, not answered from memory.
            usage_file = desktop.data_dir / "usage.json"
            changed = []
            for i in range(runs):
                usage_file.write_text(text[:-1] + f',"~bench{i}":{{}}}}')
                changed.append(program.run_js("dashboard", ONE_LOAD)["ok"])
            changed.sort()
            results["load_usage, the file changed before each"] = {
                "median": changed[len(changed) // 2], "times": changed}
            results["save_usage"]["serialise_ms"] = program.run_js("main", SERIALISE, runs)["ok"]
            results["save_usage"]["byte_order_ms"] = program.run_js("main", BYTE_ORDER, runs)["ok"]
            return len(text.encode()), results
        finally:
            program.close()
    finally:
        desktop.close()


ONE_SAVE = """
  window.__benchUsage ??= await fernShell.invoke('load_usage');
  const t0 = performance.now();
  await fernShell.invoke('save_usage', { usage: window.__benchUsage });
  return performance.now() - t0;
"""


def side_by_side(binaries, days, runs):
    """The save round trip of each build, both running at once on their own desktops, one call of each
    in turn, with each call's CPU time in the native process and in its web processes."""
    text = history_text(make_history(days))
    started = []
    try:
        for binary in binaries:
            desktop = Desktop()
            started.append((desktop, None))
            desktop.data_dir.mkdir(parents=True)
            (desktop.data_dir / "usage.json").write_text(text)
            harness.BINARY = Path(binary)
            started[-1] = (desktop, Program(desktop, args=["--minimized"]))
        calls = {b: [] for b in binaries}
        for i in range(runs + 1):  # the first call of each loads the document
            for binary, (_, program) in zip(binaries, started):
                native = program.pid()
                web = [p for p in tree(native) if p != native]
                before = cpu_ns([native]), cpu_ns(web)
                ms = program.run_js("dashboard", ONE_SAVE)["ok"]
                if i:
                    calls[binary].append((ms, (cpu_ns([native]) - before[0]) / 1e6, (cpu_ns(web) - before[1]) / 1e6))
        print(f"side by side, {runs} calls each, interleaved ({len(text.encode()) / 1024:.0f} KiB, {days} days):")
        medians = {}
        for binary in binaries:
            trip, native, web = (sorted(c[k] for c in calls[binary]) for k in range(3))
            medians[binary] = statistics.median(trip), statistics.median(native)
            print(f"  {binary}: save_usage round trip median {statistics.median(trip):.1f} ms "
                  f"(mean {statistics.mean(trip):.1f}, min {trip[0]:.1f}, max {trip[-1]:.1f}); CPU per save "
                  f"median: native {statistics.median(native):.2f} ms, web process {statistics.median(web):.2f} ms")
        if len(binaries) == 2:
            (t0, n0), (t1, n1) = medians[binaries[0]], medians[binaries[1]]
            print(f"  second / first: round trip {t1 / t0:.2f}, native CPU {n1 / n0:.2f}")
    finally:
        for desktop, program in started:
            if program:
                program.close()
            desktop.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=21)
    ap.add_argument("--binary", action="append", help="measure this build instead (repeatable: side by side)")
    ap.add_argument("--baseline", help="an earlier build, measured side by side with this one (or --binary)")
    ap.add_argument("--days", type=int, default=1100)
    a = ap.parse_args()
    binaries = ([a.baseline] if a.baseline else []) + (a.binary or ([str(harness.BINARY)] if a.baseline else []))
    print(load_average())
    if len(binaries) > 1:
        side_by_side(binaries, a.days, a.runs)
        print(load_average())
    for binary in binaries or [None]:
        if binary:
            harness.BINARY = Path(binary)
            print(f"== {binary}")
        report(a, *measure(a.days, a.runs))
    print(load_average())


def report(a, size, results):
    for cmd, r in results.items():
        cpu = (f"; CPU per call: native {r['native_ms']:.1f} ms, web process {r['web_ms']:.1f} ms"
               if "native_ms" in r else "")
        print(f"{cmd} round trip, {a.days} days ({size / 1024:.0f} KiB): median {r['median']:.1f} ms "
              f"over {a.runs} calls (min {r['times'][0]:.1f}, max {r['times'][-1]:.1f}){cpu}")
    print(f"the page's serialisation of a save's call: median {results['save_usage']['serialise_ms']:.1f} ms; "
          f"a byte-order pass over the document (inByteOrder): {results['save_usage']['byte_order_ms']:.2f} ms")


if __name__ == "__main__":
    main()
