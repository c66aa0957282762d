"""Long histories on the real program: a usage file of years loads whole into both pages, counting
goes on, and the dashboard's reload keeps working for minutes with the pointer moving."""

import json
import subprocess
import sys
import time
from pathlib import Path

import pytest

from harness import Program, wait_for
from test_tracking import PointerMover, day_key, front_window

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "bench"))
from make_history import history_text, make_history  # noqa: E402

# Records when each of the dashboard's usage loads was sent and what came back, below the page's own
# code: [sent at, the text's length or null when only its mark came, the mark or null for an answer
# that is not marked (a parsed load)], or [sent at, the rejection, null].
RECORD_LOADS = """
  const handler = window.webkit.messageHandlers.fern;
  const send = handler.postMessage.bind(handler);
  window.__loads = [];
  handler.postMessage = (text) => {
    const answer = send(text);
    if (JSON.parse(text).cmd === 'load_usage') {
      const at = Date.now();
      const size = (r) => (typeof r === 'string' ? r.length : typeof r.text === 'string' ? r.text.length : null);
      answer.then((r) => __loads.push([at, size(r), r.mark ?? null]),
                  (e) => __loads.push([at, String(e), null]));
    }
    return answer;
  };
"""


def alive(pid):
    return subprocess.run(["kill", "-0", str(pid)], capture_output=True).returncode == 0


def page_copy(program, label):
    answer = program.run_js(label, "return JSON.stringify(await fernShell.invoke('load_usage'));")
    assert "err" not in answer, answer
    return answer["ok"]


def assert_page_copy_is_the_file(program, desktop):
    # The pill may save between the two reads; a copy equal to neither read is a fault. The file
    # keeps the keys in the order the pill wrote them, the load answers them sorted: values compare.
    for _ in range(3):
        before = desktop.read_json("usage.json")
        copy = json.loads(page_copy(program, "dashboard"))
        after = desktop.read_json("usage.json")
        if copy in (before, after):
            return
    assert copy == after


def counted_today(desktop, app):
    return (desktop.read_json("usage.json") or {}).get(day_key(), {}).get(app, 0)


def start_with_history(desktop, tmp_path, days, apps_min=20, apps_max=25):
    history = make_history(days, apps_min, apps_max)
    desktop.data_dir.mkdir(parents=True)
    (desktop.data_dir / "usage.json").write_text(history_text(history))
    program = Program(desktop)
    front_window(desktop, tmp_path)
    program.run_js("dashboard", RECORD_LOADS)
    return program, history


def loads(program):
    return program.run_js("dashboard", "return window.__loads;")["ok"]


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


def test_soak_with_a_year_of_history_and_the_dashboard_reloading(desktop, tmp_path):
    program, _ = start_with_history(desktop, tmp_path, 300, 20, 20)
    try:
        pid = program.pid()
        app = program.invoke("main", "get_active_app")["ok"]
        started = time.monotonic()
        with PointerMover(desktop):
            while time.monotonic() - started < 180:
                time.sleep(10)
                assert alive(pid), f"the program died after {time.monotonic() - started:.0f} s"
                # An answer that comes late from a worker thread, crossing the reloads.
                program.run_js("dashboard", "fernShell.invoke('check_for_updates').catch(() => {});")
        recorded = loads(program)
        assert len(recorded) >= 16 and all(isinstance(size, int) or mark for _, size, mark in recorded), recorded
        assert counted_today(desktop, app) >= 120
        assert_page_copy_is_the_file(program, desktop)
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
