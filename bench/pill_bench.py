#!/usr/bin/env python3
"""What a pill costs while it sits on the screen.

Prints, for a program started as a user would start it on a composited desktop (Xvfb, openbox,
xcompmgr) and left alone with the pill shown:
  - the process tree's CPU % of one core over the sample period, with the pill calm (stage `fresh`)
    and pulsing (stage `insane`, its 0.4 s pulse), and beside it what the X server and the
    compositor spent meanwhile;
  - the number of window commands (the fit's resize and dropdown members of window.fs) a steady
    pill sends per minute, counted in the page through WebKitWebDriver.

    /usr/bin/python3 bench/pill_bench.py [--seconds 60]
"""

import argparse
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))
sys.path.insert(0, str(HERE))
from harness import BINARY, Desktop, Program  # noqa: E402
from benchkit import CLK_TCK, INSANE, SITTING, cpu_ticks, tree, write_config  # noqa: E402

WINDOW_MEMBERS = ("resize", "menuOpenFit", "menuCloseFit", "menuResizeFit")


def cpu_of(config, seconds):
    """CPU % of one core: (program tree, X server + compositor)."""
    desktop = Desktop(compositor=True)
    try:
        write_config(desktop, config)
        proc = desktop.spawn([str(BINARY)])
        time.sleep(10)  # both pages loaded, fonts in, first fits done
        display = [p.pid for p in desktop.procs if p.args and p.args[0] in ("Xvfb", "xcompmgr")]
        pids = tree(proc.pid)
        t0, c0, d0 = time.monotonic(), cpu_ticks(pids), cpu_ticks(display)
        time.sleep(seconds)
        elapsed = time.monotonic() - t0
        program = (cpu_ticks(tree(proc.pid)) - c0) / CLK_TCK / elapsed * 100
        server = (cpu_ticks(display) - d0) / CLK_TCK / elapsed * 100
        return program, server
    finally:
        desktop.close()


def window_commands_per_minute(seconds):
    desktop = Desktop(compositor=True)
    try:
        write_config(desktop, SITTING)
        program = Program(desktop)
        try:
            time.sleep(5)
            program.run_js("main", """
                window.__fitCalls = [];
                for (const name of arguments[0]) {
                  const member = window.fs[name];
                  window.fs[name] = (...args) => { window.__fitCalls.push(name); return member(...args); };
                }""", list(WINDOW_MEMBERS))
            time.sleep(seconds)
            calls = program.run_js("main", "return window.__fitCalls;")["ok"]
            return len(calls) * 60 / seconds, calls
        finally:
            program.close()
    finally:
        desktop.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=int, default=60)
    a = ap.parse_args()
    for name, config in (("fresh", SITTING), ("insane", dict(SITTING, **INSANE))):
        program, server = cpu_of(config, a.seconds)
        print(f"pill at {name}, {a.seconds} s: program tree {program:.2f} % of one core "
              f"(X server and compositor {server:.2f} %)")
    rate, calls = window_commands_per_minute(a.seconds)
    print(f"steady pill: {rate:.1f} window commands per minute"
          + (f" ({', '.join(calls)})" if calls else ""))


if __name__ == "__main__":
    main()
