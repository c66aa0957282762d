"""Long histories on the real program: a usage file of years loads whole into both pages, counting
goes on, and the dashboard's reload keeps working with the pointer moving (the soak of minutes is
bench/soak.py)."""

import time

import pytest

from harness import Program, wait_for
from testkit.history import (RECORD_LOADS, alive, assert_page_copy_is_the_file, counted_today, history_text, loads,
                             start_with_history)
from testkit.tracking import PointerMover, day_key


@pytest.mark.parametrize("days", [1100, 3650], ids=["three years", "ten years"])
def test_a_long_history_loads_whole_and_counting_goes_on(desktop, tmp_path, days):
    program, history = start_with_history(desktop, tmp_path, days)
    try:
        pid = program.pid()
        assert_page_copy_is_the_file(program, desktop)
        app = program.invoke("main", "get_active_app")["ok"]
        assert app, "the test window is in front"
        def counted_and_reloaded():
            assert alive(pid), "the program died"
            return counted_today(desktop, app) >= 30 and len(loads(program)) >= 5

        with PointerMover(desktop):
            wait_for(counted_and_reloaded, timeout=80, interval=1, what="counting saved and five timed reloads")

        saved = desktop.read_json("usage.json")
        # The pill's saves carry the whole loaded history, not a document started afresh.
        for key, apps in history.items():
            if key.startswith("_") or key == day_key():
                continue
            assert saved[key] == apps, key
        assert saved["_icons"].items() >= history["_icons"].items()
        assert_page_copy_is_the_file(program, desktop)

        # The dashboard's own reload every 10 s: sent on time and answered with the whole file, or
        # with its mark alone while the file is the one the page already holds (the pill saves every
        # 30 s, so most reloads find it unchanged). The first may be of the load before recording began.
        recorded = loads(program)
        times = [at for at, _, _ in recorded]
        assert len(times) >= 5 and max(b - a for a, b in zip(times, times[1:])) < 12000, times
        assert not any(isinstance(size, str) for _, size, _ in recorded), recorded
        reloads = [(size, mark) for _, size, mark in recorded if mark is not None]  # not this test's reads
        held = reloads[0][1]
        for size, mark in reloads:
            if size is None:
                assert mark == held, recorded
            else:
                assert size > len(history_text(history)) // 2, recorded
                held = mark
        assert any(size is None for size, _ in reloads), recorded
    finally:
        program.close()


def test_a_hidden_dashboard_skips_its_timed_reload_and_reloads_when_shown(desktop):
    program = Program(desktop, args=["--minimized"])
    try:
        program.run_js("dashboard", RECORD_LOADS)
        time.sleep(22)
        assert loads(program) == [], "two reload periods passed with the dashboard hidden"
        assert program.invoke("main", "open_dashboard", {"tab": "overview"}) == {"ok": None}
        wait_for(lambda: loads(program), what="the reload on show")
        time.sleep(11)
        assert len(loads(program)) >= 2, "shown, the timed reload runs again"
    finally:
        program.close()
