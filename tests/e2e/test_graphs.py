"""The Graphs tab on the real program: the hover under a real pointer, and screenshots of each view
in both themes."""

import datetime
import json
import time

import pytest

from harness import Program, wait_for
from test_dashboard import SHOTS, dash, dashboard_window, started, visible, window_origin

DAY_START = 4


def day_key(days_back):
    d = (datetime.datetime.now() - datetime.timedelta(hours=DAY_START)).date() - datetime.timedelta(days=days_back)
    return f"{d.year}-{d.month}-{d.day}"


def write_usage(desktop, usage):
    desktop.data_dir.mkdir(parents=True, exist_ok=True)
    (desktop.data_dir / "usage.json").write_text(json.dumps(usage))


def three_weeks():
    """Three weeks of varied days: four applications, hourly detail and breaks."""
    usage = {"_hours": {}, "_stats": {}, "_breaks": []}
    now = time.time() * 1000
    for n in range(21):
        k = day_key(n)
        wave = (n * 37) % 11
        usage[k] = {"chrome.exe": 3600 + wave * 600, "code.exe": 5400 - wave * 300,
                    "steam.exe": (n % 3) * 1800, "explorer.exe": 900}
        hours = [0] * 24
        for h in range(9, 23):
            hours[h] = min(3600, 600 + ((h * 7 + n * 5) % 9) * 350)
        usage["_hours"][k] = hours
        usage["_stats"][k] = {"b": 4 + n % 3, "l": 2400, "off": 1200 + wave * 240}
    for n in range(6):
        usage["_breaks"].append({"t": now - (n * 86400 + 5 * 3600) * 1000, "dur": 900 + n * 300, "sit": 2400})
    return usage


def open_graphs(program, theme="light"):
    started(program)
    wait_for(lambda: visible(program), what="dashboard shown")
    wait_for(lambda: dash(program, "return document.getElementById('welcome').hidden"), timeout=5)
    dash(program, "document.querySelector(`[data-theme=\"${arguments[0]}\"]`).click();", theme)
    wait_for(lambda: dash(program, "return document.getElementById('mt').classList.contains('dark')") == (theme == "dark"))
    dash(program, "document.querySelector('[data-tab=\"graphs\"]').click();")
    wait_for(lambda: dash(program, "return document.getElementById('headTitle').textContent") == "Graphs")
    wait_for(lambda: dash(program, "return !!document.querySelector('#saLegend .sa-chip')"), what="chart drawn")


def press(program, attr, value):
    dash(program, "document.querySelector(`[${arguments[0]}=\"${arguments[1]}\"]`).click();", attr, value)


def to_screen(program, desktop, win, expr):
    """Page box centre of the element the expression names, in screen pixels."""
    x, y = dash(program, f"""
        const r = ({expr}).getBoundingClientRect();
        const scale = window.innerWidth / document.body.getBoundingClientRect().width;
        return [(r.left + r.width / 2) * scale, (r.top + r.height / 2) * scale];
    """)
    x0, y0 = window_origin(desktop, win)
    return x0 + x, y0 + y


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

    # The dot rides on the line: at the marker's height.
    _, dy = to_screen(program, desktop, win, "document.querySelector('#saTip .sa-hdot')")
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
