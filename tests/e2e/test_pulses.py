"""The dashboard's endless pulses on the real program: stepped by the page's script, with no endless
CSS animation left, stopped while their tab or the window is hidden; screenshots of each in sequence."""

import calendar
import datetime
import subprocess
import time

import pytest

from harness import Program, wait_for
from testkit.clock import FakeClock
from testkit.dashboard import SHOTS, dash, dashboard_window, started, visible
from testkit.graphs import open_graphs, three_weeks, to_screen, write_usage

# Endless CSS animations the page runs, and the inline values of the elements a selector names.
ENDLESS = """return document.getAnimations()
    .filter((a) => a.effect && a.effect.getComputedTiming().iterations === Infinity).length"""
STEPS = """const out = [];
    const count = typeof arguments[1] === 'number' ? arguments[1] : 8;
    for (let i = 0; i < count; i++) {
      out.push([...document.querySelectorAll(arguments[0])].map((el) => [el.style.opacity, el.style.transform]));
      await new Promise((r) => setTimeout(r, 110));
    }
    return out;"""


@pytest.fixture
def with_history(desktop):
    # The program's clock at mid-afternoon of today's logical day: in a day's first hour the Graphs
    # line of today has a single value, so no live point is drawn.
    today = (datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(hours=4)).date()
    afternoon = datetime.datetime.combine(today, datetime.time(15, 30))
    desktop.env.update(FakeClock(desktop, afternoon).env)
    usage = three_weeks()
    # A break an hour before: Recent Sessions shows today's stretches and the live chip.
    an_hour_before = calendar.timegm((afternoon - datetime.timedelta(hours=1)).timetuple())
    usage["_breaks"].append({"t": an_hour_before * 1000, "dur": 600, "sit": 2400})
    write_usage(desktop, usage)
    program = Program(desktop)
    yield program
    program.close()


def sequence(desktop, program, win, selector, name, size=90, shots=6):
    """Crops around the element taken one after another, for a look at the pulse at full speed."""
    x, y = to_screen(program, desktop, win, f"document.querySelector('{selector}')")
    SHOTS.mkdir(parents=True, exist_ok=True)
    crop = f"{size}x{size}+{round(x) - size // 2}+{round(y) - size // 2}"
    paths = []
    for i in range(shots):
        path = SHOTS / f"pulse-{name}-{i}.png"
        subprocess.run(["import", "-window", "root", "-crop", crop, str(path)], env=desktop.env, check=True)
        paths.append(path)
    return paths


def test_pulses_step_by_script_only_where_seen(with_history, desktop):
    program = with_history
    started(program)
    wait_for(lambda: visible(program), what="dashboard shown")
    wait_for(lambda: dash(program, "return !!document.querySelector('#ovRhythm .sr-blink')"), what="live chip")
    assert dash(program, ENDLESS) == 0

    wait_for(lambda: dash(program, "return document.getElementById('welcome').hidden"), timeout=5)
    # A whole 1.4 s cycle and more: the dot's rest, half way and its low point.
    blinks = [float(step[0][0]) for step in dash(program, STEPS, ".sr-blink", 16)]
    assert set(blinks) == {1, 0.65, 0.3}, blinks
    time.sleep(0.8)  # the tab's entrance has settled
    sequence(desktop, program, dashboard_window(desktop, program), "#ovRhythm .sr-blink", "blink")

    open_graphs(program)
    wait_for(lambda: dash(program, "return !!document.querySelector('#saChart .sa-ping')"), what="live point")
    assert dash(program, ENDLESS) == 0
    steps = dash(program, STEPS, "#saChart .sa-ping, #saChart .sa-livedot")
    rings = [float(step[0][1][6:-1]) for step in steps]
    assert len(set(rings)) >= 4 and 0.8 - 1e-6 <= min(rings) and max(rings) <= 4.4 + 1e-6, rings
    assert all(step[0] != step[1] for step in steps), "the two rings are apart"
    # The Overview's dot, in a hidden tab, is left where it was.
    assert len({s[0][0] for s in dash(program, STEPS, ".sr-blink")}) == 1
    sequence(desktop, program, dashboard_window(desktop, program), "#saChart .sa-livedot", "ping", size=120)

    dash(program, "document.querySelector('[data-act=\"close\"]').click();")
    wait_for(lambda: not visible(program), what="dashboard hidden")
    time.sleep(0.3)
    assert len({str(s) for s in dash(program, STEPS, "#saChart .sa-ping")}) == 1, "a hidden window steps none"
