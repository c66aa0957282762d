"""Overview and Insights on the real program, from a prepared several-week usage document: what a
person sees in both themes, the range switcher, the heatmap's tooltip under the real pointer, and an
application whose name looks like markup."""

import datetime
import json
import time

import pytest

from harness import Program, wait_for
from testkit.dashboard import SHOTS, dash, dashboard_window, screen_point, started, visible

DAY_START = 4
MARKUP_APP = "<b>x</b>"
WEEKS = 5


def logical_today():
    return (datetime.datetime.now() - datetime.timedelta(hours=DAY_START)).date()


def key(day):
    return f"{day.year}-{day.month}-{day.day}"


def history():
    """Five weeks: every range adds applications the shorter one does not have."""
    today = logical_today()
    usage = {"_hours": {}, "_stats": {}, "_breaks": []}
    for back in range(WEEKS * 7):
        day = today - datetime.timedelta(days=back)
        apps = {"code.exe": 3600 + 60 * back, "chrome.exe": 1800 + 30 * back, "explorer.exe": 400}
        if back == 0:
            apps[MARKUP_APP] = 900
        if back == 3:
            apps["spotify.exe"] = 1200
        if back >= 10:
            apps["slack.exe"] = 600
        if back >= 31:
            apps["steam.exe"] = 4000
        usage[key(day)] = apps
        hours = [0] * 24
        hours[10] = 1800  # on the heatmap: column 6 with the rollover at 4
        hours[15] = 900 + 10 * back
        hours[23] = 300 if back % 2 else 0
        usage["_hours"][key(day)] = hours
        if back:
            usage["_stats"][key(day)] = {"b": 2 + back % 3, "l": 1500 + 20 * back, "off": 600}
    noon = datetime.datetime.combine(today, datetime.time(12, 0))
    for i, (sit, dur) in enumerate([(1500, 300), (2400, 600), (0, 240), (1800, 0)]):
        t = noon - datetime.timedelta(hours=2) + datetime.timedelta(minutes=40 * i)
        usage["_breaks"].append({"t": int(t.timestamp() * 1000), "sit": sit, "dur": dur})
    return usage


def start(desktop, theme="light"):
    desktop.data_dir.mkdir(parents=True, exist_ok=True)
    (desktop.data_dir / "usage.json").write_text(json.dumps(history()))
    life = {"breaks": 77, "longestSitSec": 5400, "screenSec": 400000, "offScreenSec": 50000}
    (desktop.data_dir / "config.json").write_text(json.dumps({"theme": theme, "life": life}))
    program = Program(desktop)
    started(program)
    wait_for(lambda: visible(program), what="dashboard shown")
    wait_for(lambda: dash(program, "return document.getElementById('welcome').hidden"), timeout=5)
    wait_for(lambda: dash(program, "return document.querySelectorAll('#ovPills .mt-hpill').length > 1"),
             what="usage drawn")
    return program


def settle(program, ms=900):
    program.run_js("dashboard", "await new Promise((r) => setTimeout(r, arguments[0]));", ms)


def open_tab(program, tab):
    dash(program, "document.querySelector(`[data-tab=\"${arguments[0]}\"]`).click();", tab)
    settle(program)


@pytest.fixture
def shown(desktop):
    programs = []

    def make(theme="light"):
        programs.append(start(desktop, theme))
        return programs[-1]
    yield make
    for p in programs:
        p.close()


@pytest.mark.parametrize("theme", ["light", "dark"])
def test_screenshots_of_overview_and_insights(shown, desktop, theme):
    program = shown(theme)
    SHOTS.mkdir(parents=True, exist_ok=True)
    settle(program, 1200)
    desktop.screenshot(SHOTS / f"overview-{theme}.png")
    seen = dash(program, """
        const pills = [...document.querySelectorAll('#ovPills .mt-hpill')];
        return {
          pills: pills.map((p) => p.querySelector('.mt-hpv').textContent),
          blur: getComputedStyle(pills[0]).backdropFilter || getComputedStyle(pills[0]).webkitBackdropFilter,
          chips: document.querySelectorAll('#ovRhythm .sr-chip').length,
          score: document.getElementById('shScore').textContent,
          of: document.getElementById('shOf').textContent,
        };
    """)
    assert len(seen["pills"]) == 4  # total and three categories
    assert "blur" in seen["blur"]
    assert seen["chips"] == 7  # 1500+300, 2400+600, 240, 1800, now
    # The entrance count-up ends on the score of the loaded usage, not on the empty start's 1000.
    top = min(99, max(1, round((1 - int(seen["score"]) / 1000) * 100)))
    assert seen["of"] == f"OF 1000 · TOP {top}%", seen
    open_tab(program, "stats")
    desktop.screenshot(SHOTS / f"insights-{theme}.png")
    assert dash(program, "return document.querySelectorAll('#stHeat .mt-hc').length") == 168


def metric_texts(program):
    return dash(program, "return [...document.querySelectorAll('#stMetrics .mt-mv')].map((e) => e.textContent)")


def test_the_range_switcher_redraws_the_figures(shown, desktop):
    program = shown()
    open_tab(program, "stats")
    win = dashboard_window(desktop, program)
    drawn = {}
    for span, name in enumerate(["Day", "Week", "Month", "All time"]):
        x, y = screen_point(program, desktop, win, f"#span{span}")
        desktop.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])
        wait_for(lambda: dash(program, "return document.querySelector('.mt-segb.on').id") == f"span{span}",
                 what=f"{name} chosen")
        drawn[name] = (metric_texts(program), dash(program, "return document.getElementById('stSplitTag').textContent"),
                       dash(program, "return document.querySelector('.mt-segb.on').id"))
        assert drawn[name][2] == f"span{span}"
    assert [drawn[n][0][0] for n in drawn] == ["4", "5", "6", "7"]  # applications used
    assert [drawn[n][1] for n in drawn] == ["today", "this week", "this month", "all time"]
    assert drawn["All time"][0][1] == "77"  # breaks from the lifetime counters
    assert dash(program, "return document.getElementById('ltActive').textContent") == "4d 15h"


def test_a_heatmap_cell_tooltip_sits_at_the_pointer(shown, desktop):
    program = shown()
    open_tab(program, "stats")
    win = dashboard_window(desktop, program)
    index = 6 * 24 + 6  # today's row, 10am
    selector = f'#stHeat .mt-hc[data-i="{index}"]'
    x, y = screen_point(program, desktop, win, selector)
    desktop.run(["xdotool", "mousemove", str(x - 30), str(y - 30)])
    time.sleep(0.1)
    desktop.run(["xdotool", "mousemove", str(x), str(y)])
    wait_for(lambda: dash(program, "return !document.getElementById('insTip').hidden"), what="tooltip shown")
    tip = dash(program, """
        const tip = document.getElementById('insTip').getBoundingClientRect();
        const cell = document.querySelector(arguments[0]).getBoundingClientRect();
        return { text: document.getElementById('insTip').innerText,
                 tipX: tip.left + tip.width / 2, tipBottom: tip.bottom,
                 x: cell.left + cell.width / 2, y: cell.top + cell.height / 2 };
    """, selector)
    weekday = logical_today().strftime("%a")
    assert tip["text"].split("\n") == [f"{weekday} · today · 10am", "30 min on screen"]
    # Centred on the pointer, its bottom 12 px above it (both in the page's own pixels).
    assert abs(tip["tipX"] - tip["x"]) <= 3, tip
    assert abs(tip["tipBottom"] - (tip["y"] - 12)) <= 3, tip


def test_an_application_named_like_markup_shows_as_text(shown):
    program = shown()
    open_tab(program, "stats")
    seen = dash(program, """
        const names = [...document.querySelectorAll('#stTable .mt-tname')].map((e) => e.textContent);
        const row = document.querySelector('#stTable .mt-trow[data-exe="<b>x</b>"]');
        return { names, exe: row && row.dataset.exe, bold: document.querySelectorAll('#stTable b, #ovPills b').length,
                 facts: document.getElementById('stFacts').textContent };
    """)
    assert MARKUP_APP in seen["names"]
    assert seen["exe"] == MARKUP_APP
    assert seen["bold"] == 0
