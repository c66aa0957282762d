#!/usr/bin/env python3
"""A long soak of the real program with a made history (three years by default): the dashboard
shown and reloading the usage every 10 s, the pointer moving, a tracked window in front, and every
20 s an update check whose proxy holds the connection for 15 s, so its answer comes late from a
worker thread while reloads and saves cross it. Prints whether the program lived, the reloads
answered, the late answers and the counted seconds; exits 1 when the program died.

    /usr/bin/python3 bench/soak.py [--minutes 10] [--days 1100]
    /usr/bin/python3 bench/soak.py --minutes 3 --days 300    # a year of history, three minutes
"""

import argparse
import socket
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from harness import Desktop, Program, free_port  # noqa: E402
from testkit.history import alive, assert_page_copy_is_the_file, counted_today, loads, reloads_said, start_with_history  # noqa: E402
from testkit.tracking import PointerMover  # noqa: E402


def slow_server(port, hold, stop):
    """Accepts and says nothing for `hold` seconds before closing."""
    server = socket.create_server(("127.0.0.1", port))
    server.settimeout(0.5)
    while not stop.is_set():
        try:
            conn, _ = server.accept()
        except TimeoutError:
            continue
        threading.Timer(hold, conn.close).start()
    server.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--minutes", type=float, default=10)
    ap.add_argument("--days", type=int, default=1100)
    a = ap.parse_args()
    port, stop = free_port(), threading.Event()
    threading.Thread(target=slow_server, args=(port, 15, stop), daemon=True).start()
    desktop = Desktop()
    desktop.env["https_proxy"] = f"http://127.0.0.1:{port}"
    tmp = Path(tempfile.mkdtemp(prefix="fern-soak-"))
    try:
        program, _ = start_with_history(desktop, tmp, a.days)
        try:
            pid = program.pid()
            program.run_js("dashboard", "window.__late = [];")
            app = program.invoke("main", "get_active_app")["ok"]
            started, lived = time.monotonic(), True
            with PointerMover(desktop):
                while time.monotonic() - started < a.minutes * 60:
                    time.sleep(20)
                    if not alive(pid):
                        lived = False
                        break
                    program.run_js("dashboard", """
                      const t0 = Date.now();
                      fernShell.invoke('check_for_updates').then(
                        () => __late.push(Date.now() - t0), () => __late.push(Date.now() - t0));""")
            elapsed = time.monotonic() - started
            print(f"soak {a.days} days, {elapsed / 60:.1f} min: program {'alive' if lived else 'DIED'}")
            if not lived:
                return 1
            recorded, late = loads(program), program.run_js("dashboard", "return window.__late;")["ok"]
            print(reloads_said(recorded))
            print(f"update checks answered: {len(late)}, median {sorted(late)[len(late) // 2] / 1000:.1f} s late"
                  if late else "update checks answered: none")
            print(f"counted today for {app}: {counted_today(desktop, app)} s")
            assert_page_copy_is_the_file(program, desktop)
            print("page copy equals the file, key order included")
        finally:
            program.close()
    finally:
        stop.set()
        desktop.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
