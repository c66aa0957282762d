"""The Habits and Breaks tabs on the real program with a prepared history: what they show, that the
rings' sweep on opening ends in the final state, and screenshots of both tabs in both themes."""

import sys
from pathlib import Path

import pytest

from harness import Program, wait_for
from testkit.dashboard import SHOTS, dash, started, visible

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "bench"))
from make_history import write_history  # noqa: E402

# Every ring of the open panel: whether a transition is still running on it, and its offset as set
# against the one its markup asks for (computed lengths come back scaled by the page zoom).
RINGS = """
  const panel = document.querySelector(`[data-panel="${arguments[0]}"]`);
  return [...panel.querySelectorAll('.mt-gring')].map((c) =>
    [c.getAnimations().length, c.style.strokeDashoffset, c.getAttribute('stroke-dashoffset')]);
"""


def texts(program, *ids):
    return dash(program, "return arguments[0].map((id) => document.getElementById(id).textContent);", list(ids))


@pytest.fixture
def history_program(desktop):
    usage, life = write_history(desktop.data_dir, 45, apps_min=10, apps_max=10, settings={"goal": 3})
    program = Program(desktop)
    yield program, usage, life
    program.close()


def open_tab(program, tab):
    dash(program, "document.querySelector(`.mt-navi[data-tab=\"${arguments[0]}\"]`).click();", tab)


def rings_final(program, tab):
    rings = dash(program, RINGS, tab)
    assert rings, f"{tab} has rings"
    # The engine writes a set length back with its unit ("0px").
    return all(running == 0 and (set_to in ("", want) or abs(float(set_to.removesuffix("px")) - float(want)) < 1e-3)
               for running, set_to, want in rings) and rings


@pytest.mark.parametrize("theme", ["light", "dark"])
def test_habits_and_breaks_with_a_history(history_program, desktop, theme):
    program, usage, life = history_program
    started(program)
    wait_for(lambda: visible(program), what="dashboard shown")
    wait_for(lambda: dash(program, "return document.getElementById('welcome').hidden"), timeout=5)
    # The usage reload has drawn the history.
    wait_for(lambda: texts(program, "hbSinceTag")[0] == "45 days", what="history drawn")
    dash(program, "document.querySelector(`[data-theme=\"${arguments[0]}\"]`).click();", theme)
    wait_for(lambda: dash(program, "return document.getElementById('mt').classList.contains('dark')") == (theme == "dark"))
    SHOTS.mkdir(parents=True, exist_ok=True)

    open_tab(program, "health")
    # The sweep itself is timed by the page (a unit test pins that it starts empty); here it must end
    # in the final state, however slow the machine.
    assert wait_for(lambda: rings_final(program, "health"), timeout=5, what="habit rings in their final state")
    program.run_js("dashboard", "await new Promise((r) => setTimeout(r, 1300));")
    score, note, trend, night = texts(program, "hbScore", "hbScoreNote", "hbTrend", "hbNightVal")
    assert score.isdigit() and 0 <= int(score) <= 100
    assert note in ("Strong week — keep it up.", "Steady — room to improve.", "Let's build the habit.")
    assert "Avg daily screen" in trend and "Days under 6h" in trend
    assert night.endswith("/7")
    desktop.screenshot(SHOTS / f"habits-{theme}.png")

    open_tab(program, "breaks")
    assert wait_for(lambda: rings_final(program, "breaks"), timeout=5, what="goal ring in its final state")
    program.run_js("dashboard", "await new Promise((r) => setTimeout(r, 1300));")
    streak, longest, note, tag = texts(program, "brStreak", "brLongest", "brLongestNote", "brBadgeTag")
    n = life["currentStreak"]
    assert streak == (f"{n} day" if n == 1 else f"{n} days")
    assert note != "all-time best"  # the record is in the log, so its moment is named
    assert tag.endswith(" of 4 unlocked")
    rows = dash(program, "return document.querySelectorAll('#brEscapes .mt-ar').length")
    assert rows == 5
    bars = dash(program, "return [...document.querySelectorAll('#brBreakBars .mt-bb')].map((b) => getComputedStyle(b).transform)")
    assert len(bars) == 7 and all(t in ("none", "matrix(1, 0, 0, 1, 0, 0)") for t in bars), bars
    cells = dash(program, "return [...document.querySelectorAll('#brCal .mt-cald')].map((c) => c.className)")
    assert len(cells) == 14 and cells[-1] == "mt-cald today"
    desktop.screenshot(SHOTS / f"breaks-{theme}.png")
