#!/usr/bin/env python3
"""A soak of the real program with a year of history: the dashboard reloading the usage every 10 s,
the pointer moving, a tracked window in front, and every 10 s an update check whose answer comes
late from a worker thread, crossing the reloads. Prints whether the program lived, the reloads and
how they were answered, the counted seconds and whether the page's copy is the file.

    /usr/bin/python3 bench/history_soak.py [--minutes 3] [--days 300]
"""

import argparse
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from harness import Desktop  # noqa: E402
from testkit.history import alive, assert_page_copy_is_the_file, counted_today, loads, reloads_said, start_with_history  # noqa: E402
from testkit.tracking import PointerMover  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--minutes", type=float, default=3)
    ap.add_argument("--days", type=int, default=300)
    a = ap.parse_args()
    desktop = Desktop()
    try:
        program, _ = start_with_history(desktop, Path(tempfile.mkdtemp(prefix="fern-history-soak-")), a.days, 20, 20)
        try:
            pid = program.pid()
            app = program.invoke("main", "get_active_app")["ok"]
            started, lived = time.monotonic(), True
            with PointerMover(desktop):
                while time.monotonic() - started < a.minutes * 60:
                    time.sleep(10)
                    if not alive(pid):
                        lived = False
                        break
                    program.run_js("dashboard", "fernShell.invoke('check_for_updates').catch(() => {});")
            elapsed = time.monotonic() - started
            print(f"history soak {a.days} days, {elapsed:.0f} s: program {'alive' if lived else 'DIED'}")
            if not lived:
                return 1
            print(reloads_said(loads(program)))
            print(f"counted today for {app}: {counted_today(desktop, app)} s")
            try:
                assert_page_copy_is_the_file(program, desktop)
                print("the dashboard's copy is the file")
            except AssertionError:
                print("the dashboard's copy DIFFERS from the file")
                return 1
        finally:
            program.close()
    finally:
        desktop.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
