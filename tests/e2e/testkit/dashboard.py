"""The dashboard page as the tests drive it: a script run in it, its start-up, its window and the
screen point of an element in it, and where screenshots go."""

import os
from pathlib import Path

from harness import wait_for, window_ids


SHOTS = Path(os.environ.get("FERNSTROLL_SHOTS", Path(__file__).resolve().parents[3] / "build" / "shots"))


# A script's helper: an element's box in the page's own pixels (those of style positions). The page
# is zoomed by 0.9, and WebKitGTK 2.52 and later give element boxes zoomed while older releases do not.
OWN_BOX = """const ownBox = (el) => {
    const root = document.documentElement, r = el.getBoundingClientRect();
    const k = Math.abs(root.getBoundingClientRect().width / root.offsetWidth - 0.9) < 0.05 ? 0.9 : 1;
    return { left: r.left / k, top: r.top / k, right: r.right / k, bottom: r.bottom / k, width: r.width / k,
             height: r.height / k };
};
"""


def dash(program, body, *args):
    answer = program.run_js("dashboard", body, *args)
    assert "err" not in answer, answer
    return answer["ok"]


def started(program):
    # The Settings sliders exist once the start-up read of the settings has been drawn.
    return wait_for(lambda: dash(program, "return !!document.querySelector('#warnOpts input')"),
                    what="dashboard start-up")


def visible(program):
    return dash(program, "return await fernShell.shell('window.is_visible')")


def dashboard_window(desktop, program):
    def find():
        for w in window_ids(desktop, program.pid()):
            if "1200x800" in desktop.run(["xdotool", "getwindowgeometry", str(w)]).stdout:
                return w
        return None
    return wait_for(find, what="dashboard window")


def window_origin(desktop, window_id):
    out = desktop.run(["xdotool", "getwindowgeometry", "--shell", str(window_id)]).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"])


def screen_point(program, desktop, win, selector):
    """The centre of an element in screen pixels, whatever way the engine reports rectangles under
    the page zoom."""
    x, y = dash(program, """
        const r = document.querySelector(arguments[0]).getBoundingClientRect();
        const scale = window.innerWidth / document.body.getBoundingClientRect().width;
        return [Math.round((r.left + r.width / 2) * scale), Math.round((r.top + r.height / 2) * scale)];
    """, selector)
    x0, y0 = window_origin(desktop, win)
    return x0 + x, y0 + y
