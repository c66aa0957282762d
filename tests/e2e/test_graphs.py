"""The Graphs tab on the real program: the hover under a real pointer, and screenshots of each view
in both themes."""

import datetime
import time

import pytest

from harness import Program, wait_for
from testkit.dashboard import SHOTS, dash, dashboard_window
from testkit.graphs import DAY_START, day_key, open_graphs, three_weeks, to_screen, write_usage


def press(program, attr, value):
    dash(program, "document.querySelector(`[${arguments[0]}=\"${arguments[1]}\"]`).click();", attr, value)


@pytest.fixture
def with_usage(desktop, request):
    """The program started on a usage document written before it."""
    write_usage(desktop, request.param)
    program = Program(desktop)
    yield program
    program.close()


# The last seven days, oldest first; days 2 to 4 hold the same 2h 5m so the line is flat there.
FLAT_MIDDLE = {day_key(6 - i): {"chrome.exe": m * 60} for i, m in enumerate([40, 200, 125, 125, 125, 90, 300])}


@pytest.mark.parametrize("with_usage", [FLAT_MIDDLE], indirect=True)
def test_pointer_move_shows_the_crosshair_under_the_pointer_with_the_value(with_usage, desktop):
    program = with_usage
    open_graphs(program)
    press(program, "data-saview", "goal")
    press(program, "data-sashape", "rate")
    dash(program, """
        const s = document.getElementById('saSmooth');
        s.value = '0';
        s.dispatchEvent(new Event('input', { bubbles: true }));
    """)
    win = dashboard_window(desktop, program)
    # The fourth limit marker sits on the middle of the flat stretch.
    mx, my = to_screen(program, desktop, win, "document.querySelectorAll('#saChart .sa-mark')[3]")
    px, py = round(mx), round(my) - 40
    desktop.run(["xdotool", "mousemove", str(px - 30), str(py)])
    desktop.run(["xdotool", "mousemove", str(px), str(py)])
    wait_for(lambda: dash(program, "return !!document.querySelector('#saTip .sa-cross')"), what="crosshair")
    time.sleep(0.2)
    cx, _ = to_screen(program, desktop, win, "document.querySelector('#saTip .sa-cross')")
    assert abs(cx - px) <= 1.5, (cx, px)
    rows = dash(program, "return [...document.querySelectorAll('#saTip .sa-tr')].map((r) => r.textContent)")
    assert rows == ["Screen time2h 5m"]

    # The dot rides on the line: at the marker's height. Both are read in one go, since the live
    # day's growing count may redraw the chart on a new scale in between.
    dy, my = dash(program, """
        const mid = (el) => { const r = el.getBoundingClientRect(); return r.top + r.height / 2; };
        return [mid(document.querySelector('#saTip .sa-hdot')),
                mid(document.querySelectorAll('#saChart .sa-mark')[3])];
    """)
    assert abs(dy - my) <= 1.5, (dy, my)
    heading = dash(program, "return document.querySelector('#saTip .sa-tiph').textContent")
    weekday = (datetime.datetime.now() - datetime.timedelta(hours=DAY_START) - datetime.timedelta(days=3)).strftime("%a")
    assert heading == weekday
    SHOTS.mkdir(parents=True, exist_ok=True)
    desktop.screenshot(SHOTS / "graphs-hover.png")
    desktop.run(["xdotool", "mousemove", "5", "5"])
    wait_for(lambda: dash(program, "return document.getElementById('saTip').innerHTML === ''"), what="hover cleared")


@pytest.mark.parametrize("with_usage", [three_weeks()], indirect=True)
@pytest.mark.parametrize("theme", ["light", "dark"])
def test_screenshots_of_each_view(with_usage, desktop, theme):
    program = with_usage
    open_graphs(program, theme)
    SHOTS.mkdir(parents=True, exist_ok=True)
    for view, setup in (("historical", []), ("categories", [("data-sagran", "week"), ("data-sashape", "rate")]),
                        ("goal", [("data-samode", "lines"), ("data-sagran", "day")])):
        press(program, "data-saview", view)
        for attr, value in setup:
            press(program, attr, value)
        program.run_js("dashboard", "await new Promise((r) => setTimeout(r, 1300));")
        desktop.screenshot(SHOTS / f"graphs-{view}-{theme}.png")
        assert dash(program, "return document.querySelectorAll('#saChart .sa-line').length") >= 1
