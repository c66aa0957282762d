"""The Logs and What's new tabs on the real program: selecting a day with the pointer, the hourly
chart's modes, ceiling and hover read-out under the page zoom, the release badges, and screenshots of
both tabs in both themes."""

import datetime
import json

import pytest

from harness import Program, wait_for
from testkit.dashboard import OWN_BOX, SHOTS, dash, dashboard_window, started, visible, window_origin

DAY_START = 4


def day_key(days_back):
    d = (datetime.datetime.now() - datetime.timedelta(hours=DAY_START)).date() - datetime.timedelta(days=days_back)
    return f"{d.year}-{d.month}-{d.day}"


def history():
    """Today and the three days before it; yesterday has an hourly profile and a rollup."""
    hours = [0] * 24
    for h in range(9, 17):
        hours[h] = 1800
    today, yesterday, two, three = (day_key(n) for n in range(4))
    return {
        today: {"code": 1200},
        yesterday: {"firefox": 4 * 3600, "code": 3000, "<b>odd</b>": 200},
        two: {"code": 7 * 3600},
        three: {"slack": 600},
        "_hours": {yesterday: hours},
        "_stats": {yesterday: {"b": 5, "l": 2710, "off": 900}},
    }


def write_usage(desktop, usage):
    desktop.data_dir.mkdir(parents=True, exist_ok=True)
    (desktop.data_dir / "usage.json").write_text(json.dumps(usage))


@pytest.fixture
def logs_program(desktop):
    write_usage(desktop, history())
    program = Program(desktop)
    yield program
    program.close()


def shown(program):
    started(program)
    wait_for(lambda: visible(program), what="dashboard shown")
    wait_for(lambda: dash(program, "return document.getElementById('welcome').hidden"), timeout=5)


def open_tab(program, tab):
    dash(program, "document.querySelector(`.mt-navi[data-tab=\"${arguments[0]}\"]`).click();", tab)
    program.run_js("dashboard", "await new Promise((r) => setTimeout(r, 900));")


def screen_at(program, desktop, win, selector, fx=0.5, fy=0.5):
    """A point inside an element, as a fraction of its box, in screen pixels."""
    x, y = dash(program, """
        const r = document.querySelector(arguments[0]).getBoundingClientRect();
        const scale = window.innerWidth / document.body.getBoundingClientRect().width;
        return [Math.round((r.left + r.width * arguments[1]) * scale), Math.round((r.top + r.height * arguments[2]) * scale)];
    """, selector, fx, fy)
    x0, y0 = window_origin(desktop, win)
    return x0 + x, y0 + y


def text(program, element_id):
    return dash(program, "return document.getElementById(arguments[0]).textContent", element_id)


def test_select_a_day_and_read_its_hourly_chart(logs_program, desktop):
    program = logs_program
    shown(program)
    open_tab(program, "logs")
    rows = dash(program, """return [...document.querySelectorAll('#logList .mt-logrow')].map((r) =>
        [r.dataset.logday, r.querySelector('.mt-lday i').textContent, r.querySelector('.mt-lpill').textContent,
         r.classList.contains('sel')]);""")
    assert [r[0] for r in rows] == [day_key(n) for n in range(4)]
    assert [r[1] for r in rows] == ["Today", "Yesterday", "2 days ago", "3 days ago"]
    assert [r[2] for r in rows] == ["Light", "Steady", "Heavy", "Light"]
    assert [r[3] for r in rows] == [True, False, False, False]
    assert text(program, "logDayLong") == "Today"

    # A real click on yesterday's row (on its date, clear of the pill that floats over the screen's
    # middle) selects it.
    win = dashboard_window(desktop, program)
    x, y = screen_at(program, desktop, win, f'.mt-logrow[data-logday="{day_key(1)}"]', 0.1)
    desktop.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])
    wait_for(lambda: dash(program, "return document.querySelector('.mt-logrow.sel').dataset.logday") == day_key(1),
             what="yesterday selected")
    assert text(program, "logScreen") == "4h 53m"
    assert text(program, "logStatusLine") == "4h 53m on screen — a steady day, mostly Firefox."
    assert (text(program, "logBreaks"), text(program, "logLongest"), text(program, "logApps")) == ("5", "45:10", "3")
    assert dash(program, "return [...document.querySelectorAll('#logTopApps .mt-an')].map((e) => e.textContent)") == \
        ["Firefox", "VS Code", "<b>odd</b>"]

    # Cumulative under a one-hour ceiling: the line runs along the top once past an hour.
    x, y = screen_at(program, desktop, win, '[data-logmode="1"]')
    desktop.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])
    wait_for(lambda: dash(program, "return document.querySelector('[data-logmode=\"1\"]').classList.contains('on')"),
             what="cumulative on")
    dash(program, """const s = document.getElementById('logYSel'); s.value = '60';
        s.dispatchEvent(new Event('change', { bubbles: true }));""")
    assert dash(program, "return [...document.querySelectorAll('#logHourly .mt-lgl span')].map((e) => e.textContent)") \
        == ["1h", "30m", "0"]
    assert dash(program, "return document.querySelector('.mt-logrow.sel').dataset.logday") == day_key(1)
    path = dash(program, "return document.querySelector('#logHourly .mt-aline').getAttribute('d')")
    assert path.endswith(",8"), path  # the last point sits on the ceiling line

    # Hover at 10/23 of the chart's width: position 10 of the order that starts at 4 a.m. is 2 p.m.,
    # and the tooltip tells the whole running total (9 a.m. to 2 p.m.), not the capped drawing.
    x, y = screen_at(program, desktop, win, "#logHourly", 10 / 23, 0.5)
    desktop.run(["xdotool", "mousemove", str(x - 3), str(y), "mousemove", str(x), str(y)])
    tip = wait_for(lambda: dash(program, """const t = document.getElementById('insTip');
        return t.hidden ? null : t.textContent;"""), what="tooltip")
    assert tip == "2pby 2p · 3h 0m total"
    tip_x, chart = dash(program, OWN_BOX + """const t = document.getElementById('insTip');
        const r = ownBox(document.getElementById('logHourly'));
        return [parseFloat(t.style.left), [r.left, r.width]];""")
    assert abs(tip_x - (chart[0] + chart[1] * 10 / 23)) < 1
    # Back to the rate: the same hour tells its own minutes.
    dash(program, "document.querySelector('[data-logmode=\"0\"]').click();")
    desktop.run(["xdotool", "mousemove", str(x + 1), str(y), "mousemove", str(x), str(y)])
    wait_for(lambda: dash(program, "return document.getElementById('insTip').textContent") == "2p30:00 on screen",
             what="rate tooltip")


@pytest.mark.parametrize("theme", ["light", "dark"])
def test_screenshots_of_logs_and_whats_new(logs_program, desktop, theme):
    program = logs_program
    shown(program)
    dash(program, "document.querySelector(`[data-theme=\"${arguments[0]}\"]`).click();", theme)
    wait_for(lambda: dash(program, "return document.getElementById('mt').classList.contains('dark')") == (theme == "dark"))
    SHOTS.mkdir(parents=True, exist_ok=True)
    open_tab(program, "logs")
    dash(program, f"document.querySelector('.mt-logrow[data-logday=\"{day_key(1)}\"]').click();")
    program.run_js("dashboard", "await new Promise((r) => setTimeout(r, 300));")
    desktop.screenshot(SHOTS / f"logs-{theme}.png")

    open_tab(program, "whatsnew")
    # The program runs the newest release: it is "Latest", and nothing else is "Installed".
    assert dash(program, "return [...document.querySelectorAll('.rel-badge')].map((b) => b.textContent)") == ["Latest"]
    assert dash(program, "return document.querySelectorAll('.rel-item').length") == 19
    # The rail's line runs from the first item's dot, 9 px down, to the last one's.
    rails = dash(program, OWN_BOX + """return [...document.querySelectorAll('.rel-item')].map((item) => {
        const rail = item.querySelector('.rel-rail'), dot = item.querySelector('.rel-dot');
        const line = getComputedStyle(rail, '::before'), r = ownBox(rail), d = ownBox(dot);
        return { top: line.top, height: line.height, dotMid: d.top + d.height / 2 - r.top };
    });""")
    near_9 = lambda v: abs(float(str(v).removesuffix("px")) - 9) < 0.1  # noqa: E731
    assert near_9(rails[0]["top"]) and near_9(rails[0]["dotMid"]), rails[0]
    assert near_9(rails[-1]["height"]) and near_9(rails[-1]["dotMid"]), rails[-1]
    desktop.screenshot(SHOTS / f"whatsnew-{theme}.png")
