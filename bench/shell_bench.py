#!/usr/bin/env python3
"""Start-up time and idle cost of the whole program (the shell and its WebKit processes).

Prints: milliseconds from launch to both pages loaded (median of runs, through WebKitWebDriver,
so the driver's own session start is included), then for a program started as at login
(--minimized, the dashboard hidden) and as a user would start it (the dashboard shown), each left
idle for the sample period: the process tree's PSS and RSS in MiB, its CPU % of one
core, and the number of processes.

    /usr/bin/python3 bench/shell_bench.py [--runs 5] [--seconds 60]
"""

import argparse
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from harness import BINARY, Desktop, Program  # noqa: E402
from benchkit import CLK_TCK, cpu_ticks, memory_kib, tree  # noqa: E402


def time_to_loaded(runs):
    times = []
    for _ in range(runs):
        desktop = Desktop()
        try:
            started = time.monotonic()
            program = Program(desktop)
            times.append((time.monotonic() - started) * 1000)
            program.close()
        finally:
            desktop.close()
    return times


def idle_cost(seconds, args):
    desktop = Desktop()
    try:
        proc = desktop.spawn([str(BINARY), *args])
        time.sleep(10)  # let both pages load and settle
        pids = tree(proc.pid)
        t0, c0 = time.monotonic(), cpu_ticks(pids)
        samples = []
        end = t0 + seconds
        while time.monotonic() < end:
            time.sleep(min(5, max(0.1, end - time.monotonic())))
            samples.append(memory_kib(tree(proc.pid)))
        pids = tree(proc.pid)
        cpu = (cpu_ticks(pids) - c0) / CLK_TCK / (time.monotonic() - t0) * 100
        pss = statistics.median(s[0] for s in samples) / 1024
        rss = statistics.median(s[1] for s in samples) / 1024
        return pss, rss, cpu, len(pids)
    finally:
        desktop.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--seconds", type=int, default=60)
    a = ap.parse_args()
    times = time_to_loaded(a.runs)
    print(f"launch to both pages loaded: median {statistics.median(times):.0f} ms "
          f"(runs: {', '.join(f'{t:.0f}' for t in times)})")
    for label, args in (("dashboard hidden (--minimized)", ["--minimized"]), ("dashboard shown", [])):
        pss, rss, cpu, n = idle_cost(a.seconds, args)
        print(f"idle {a.seconds} s, {label}: PSS {pss:.0f} MiB, RSS {rss:.0f} MiB, "
              f"CPU {cpu:.2f} % of one core, {n} processes")


if __name__ == "__main__":
    main()
