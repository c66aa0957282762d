"""How long a window the user could not reach takes to come back, on two monitors (Xorg's dummy
driver), under openbox, xfwm4 and fluxbox. Two cases, each run --runs times per window manager:

- restore: the dashboard maximized on the right monitor, the monitor unplugged, the dashboard
  restored by its own button's command; timed from the restore until it lies wholly on the monitor
  left at its own size;
- scale 2: at GDK_SCALE=2 the dashboard on the right monitor, the monitor unplugged; timed from the
  unplug until the dashboard and the pill lie wholly on the monitor left within its work area.

The places are read with xwininfo every 10 ms. Prints the median, the lowest and the highest."""

import argparse
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from testkit.dual_monitor import TwoMonitorSession, available  # noqa: E402


def until(check, limit=5.0):
    start = time.monotonic()
    while not check():
        if time.monotonic() - start > limit:
            return None
        time.sleep(0.01)
    return time.monotonic() - start


def restore_case(wm, runs):
    s = TwoMonitorSession(wm)
    took = []
    try:
        for _ in range(runs):
            s.js("dashboard", "await fernShell.invoke('show_self'); await fernShell.invoke('move_window', {x: 2200, y: 140});")
            time.sleep(0.8)
            s.js("dashboard", "await fernShell.invoke('win_toggle_maximize');")
            time.sleep(0.8)
            s.desk.unplug()
            time.sleep(1.0)
            s.js("dashboard", "await fernShell.invoke('win_toggle_maximize');")
            took.append(until(lambda: s.reachable(s.dash) and s.rect(s.dash)[2] == 1200))
            s.desk.plug()
            time.sleep(1.0)
    finally:
        s.close()
    return took


def scale_case(wm, runs):
    s = TwoMonitorSession(wm, pos=(1500, 150), env={"GDK_SCALE": "2"})
    took = []
    try:
        s.js("dashboard", "await fernShell.invoke('show_self');")
        time.sleep(1.0)
        for _ in range(runs):
            s.js("dashboard", "await fernShell.invoke('move_window', {x: 1000, y: 0});")
            time.sleep(1.0)
            s.desk.unplug()
            took.append(until(lambda: s.reachable(s.dash) and s.reachable(s.pill)))
            s.desk.plug()
            time.sleep(1.0)
    finally:
        s.close()
    return took


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--wm", action="append", choices=["openbox", "xfwm4", "fluxbox"])
    args = parser.parse_args()
    if available():
        sys.exit(f"cannot run: {available()}")
    for wm in args.wm or ["openbox", "xfwm4", "fluxbox"]:
        for name, case in (("restore", restore_case), ("scale 2", scale_case)):
            took = case(wm, args.runs)
            if None in took:
                print(f"{wm:8} {name:8} not reachable within 5 s in {took.count(None)} of {len(took)} runs")
                continue
            print(f"{wm:8} {name:8} median {statistics.median(took):.3f} s, "
                  f"lowest {min(took):.3f} s, highest {max(took):.3f} s ({len(took)} runs)")


if __name__ == "__main__":
    main()
