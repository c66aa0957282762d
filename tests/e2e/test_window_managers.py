"""The pill on the window managers of light desktops, with and without a compositor: every way of
hiding and showing it brings it back where the user put it, and that place stays the saved one; an
iconified pill comes back; and where nothing composites the screen the window is cut to what the
page drew, so the desktop shows around the capsule and presses beside it reach the window below.

One desktop per window manager, shared by its tests. Screenshots go to build/e2e-shots (or
$FERNSTROLL_SHOTS)."""

import json
import os
import subprocess
import threading
import time
from pathlib import Path

import pytest

from harness import ROOT, Desktop, Program, pill_always_cut, shape_extents, wait_for, window_ids
from testkit.tray_host import TrayHost

SHOTS = Path(os.environ.get("FERNSTROLL_SHOTS", ROOT / "build" / "e2e-shots"))
CONVERT = "/usr/bin/convert"
PYTHON = "/usr/bin/python3"

# Where the user left the pill: away from the spots these window managers pick for a new window.
HOME = (1488, 191)
ROOT_COLOUR = (0x33, 0x66, 0xCC)
BELOW_COLOUR = (0xCC, 0x33, 0x66)

DESKTOPS = [("openbox", False), ("openbox", True), ("xfwm4", False), ("fluxbox", False)]

# Paints the root window one colour, as xsetroot -solid does.
SET_ROOT = r"""
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XSetWindowBackground.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
x.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
dpy = x.XOpenDisplay(None)
root = x.XDefaultRootWindow(dpy)
x.XSetWindowBackground(dpy, root, int(sys.argv[1], 16))
x.XClearWindow(dpy, root)
x.XCloseDisplay(dpy)
"""

# A plain window of one colour at a user-given place that prints each press on it.
BELOW = r"""
import json, sys
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk
w = Gtk.Window(title="below")
w.set_decorated(False)
css = Gtk.CssProvider()
css.load_from_data(("window { background: #%s; }" % sys.argv[2]).encode())
Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), css, Gtk.STYLE_PROVIDER_PRIORITY_USER)
w.add(Gtk.EventBox())
w.parse_geometry(sys.argv[1])
w.add_events(Gdk.EventMask.BUTTON_PRESS_MASK)
w.connect("button-press-event", lambda _w, e: print(json.dumps([round(e.x_root), round(e.y_root)]), flush=True))
w.show_all()
Gtk.main()
"""


class Session:
    """One desktop with its window manager, a tray host and the running program."""

    def __init__(self, wm, composited, width=1920, home=HOME):
        self.wm, self.composited = wm, composited
        self.desk = Desktop(width=width, window_manager=wm, compositor=composited)
        self.tray = TrayHost(self.desk)
        self.desk.data_dir.mkdir(parents=True, exist_ok=True)
        (self.desk.data_dir / "config.json").write_text(
            json.dumps({"pos": {"x": home[0], "y": home[1]}, "hotkeys": True}))
        self.start()

    def start(self):
        self.program = Program(self.desk)
        self.tray.wait_registered()
        pid = self.program.pid()
        self.wid = wait_for(lambda: next((w for w in window_ids(self.desk, pid)
                                          if "Depth: 32" in self.info(w)), None), timeout=15, what="the pill window")
        wait_for(self.mapped, timeout=15, what="the pill shown")
        wait_for(lambda: self.invoke("get_bounds")["w"] < 284, what="the first fit")

    def close(self):
        self.program.close()
        self.desk.close()

    def info(self, wid=None):
        return self.desk.run(["xwininfo", "-id", str(wid or self.wid)]).stdout

    def mapped(self):
        return "IsViewable" in self.info()

    def where(self):
        """The window's place on the screen as the X server has it."""
        return self.rect()[:2]

    def rect(self, wid=None):
        """x, y, width and height of a window on the screen as the X server has them."""
        lines = dict(line.strip().split(":", 1) for line in self.info(wid).splitlines() if ":" in line)
        return tuple(int(lines[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def at_home(self):
        x, y = self.where()
        return self.mapped() and abs(x - HOME[0]) <= 1 and abs(y - HOME[1]) <= 1

    def wm_state(self):
        out = self.desk.run(["xprop", "-id", str(self.wid), "WM_STATE"]).stdout
        return out.split("window state:")[1].split()[0] if "window state:" in out else "Withdrawn"

    def js(self, label, body, *args):
        answer = self.program.run_js(label, body, *args)
        assert "ok" in answer, answer
        return answer["ok"]

    def invoke(self, cmd, args=None):
        answer = self.program.invoke("main", cmd, args)
        assert "ok" in answer, answer
        return answer["ok"]

    def xdo(self, *args):
        self.desk.run(["xdotool", *[str(a) for a in args]], check=True)

    def point(self, selector):
        r = self.js("main", "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                    "return [r.left + r.width / 2, r.top + r.height / 2];", selector)
        x, y = self.where()
        return round(x + r[0]), round(y + r[1])

    def click(self, selector, button=1):
        x, y = self.point(selector)
        self.xdo("mousemove", x, y)
        time.sleep(0.15)
        self.xdo("click", button)

    def saved_pos(self):
        return (self.desk.read_json("config.json") or {}).get("pos")


@pytest.fixture(scope="module", params=DESKTOPS, ids=lambda d: d[0] + ("+xcompmgr" if d[1] else ""))
def session(request):
    s = Session(*request.param)
    yield s
    s.close()


def toggle_by_hotkey(s):
    s.xdo("key", "ctrl+alt+h")


def toggle_by_tray_click(s):
    assert s.tray.ask("activate") == {"ok": True}


def toggle_by_tray_item(s):
    assert s.tray.ask("click Show / hide pill (persistence)") == {"ok": True}


def toggle_by_dashboard_switch(s):
    s.js("dashboard", "document.getElementById('persistSw').click();")


def switch_on(s):
    return s.js("dashboard", "return document.getElementById('persistSw').classList.contains('on');")


def hide_from_the_pill_menu(s):
    s.click("#microTime", button=3)
    wait_for(lambda: not s.js("main", "return document.getElementById('hmenu').hidden;"), what="the menu")
    wait_for(lambda: s.invoke("get_bounds")["h"] > 150, what="the window to grow")
    s.click('[data-act="hidepill"]')
    # The dashboard's switch follows the pill's own write before the tray can flip it back.
    wait_for(lambda: not switch_on(s), what="the dashboard's switch off")


# (name, hide, show)
PATHS = [
    ("Ctrl+Alt+H", toggle_by_hotkey, toggle_by_hotkey),
    ("the tray's left click", toggle_by_tray_click, toggle_by_tray_click),
    ("the tray's menu item", toggle_by_tray_item, toggle_by_tray_item),
    ("the dashboard's Persistent pill switch", toggle_by_dashboard_switch, toggle_by_dashboard_switch),
    ("the pill menu's Hide Pill, then the tray", hide_from_the_pill_menu, toggle_by_tray_click),
]


def test_every_way_of_hiding_and_showing_brings_the_pill_back_to_its_place(session):
    s = session
    assert s.at_home(), s.where()
    hints = s.desk.run(["xprop", "-id", str(s.wid), "WM_NORMAL_HINTS"]).stdout
    assert "user specified location" in hints, hints
    for name, hide, show in PATHS:
        hide(s)
        wait_for(lambda: not s.mapped(), what=f"hidden by {name}")
        show(s)
        wait_for(s.at_home, what=f"shown at {HOME} by {name}")
    # A place is saved 400 ms after the last move the page heard of: none of these was one.
    time.sleep(1.0)
    assert s.at_home(), s.where()
    assert s.saved_pos() == {"x": HOME[0], "y": HOME[1]}
    assert s.desk.read_json("config.json").get("persist") is True


def test_the_window_manager_offers_no_minimize_maximize_or_full_screen(session):
    actions = session.desk.run(["xprop", "-id", str(session.wid), "_NET_WM_ALLOWED_ACTIONS"]).stdout
    # openbox offers minimize to every window it manages, xfwm4 full screen.
    refused = {"MAXIMIZE", "RESIZE"} | ({"FULLSCREEN"} if session.wm != "xfwm4" else set()) | \
        ({"MINIMIZE"} if session.wm != "openbox" else set())
    for offered in refused:
        assert f"_NET_WM_ACTION_{offered}" not in actions, actions


def iconify_by_request(s):
    s.xdo("windowminimize", s.wid)


def iconify_by_fluxbox_key(s):
    s.xdo("windowactivate", "--sync", s.wid)
    s.xdo("key", "alt+F9")


@pytest.mark.parametrize("iconify", [iconify_by_request, iconify_by_fluxbox_key], ids=["WM_CHANGE_STATE", "Alt+F9"])
def test_an_iconified_pill_comes_back_at_once_and_every_toggle_acts_on_the_first_try(session, iconify):
    s = session
    if iconify is iconify_by_fluxbox_key and s.wm != "fluxbox":
        pytest.skip("fluxbox's own key")
    assert s.at_home()
    seen = []
    for name, toggle, _ in PATHS[:4]:
        iconify(s)
        # The window manager iconifies (it may not say so for long): the pill is back at its place.
        wait_for(lambda: s.wm_state() == "Normal" and s.at_home(), timeout=1.0, what=f"the pill back before {name}")
        if not seen:
            time.sleep(0.3)
            SHOTS.mkdir(parents=True, exist_ok=True)
            seen.append(s.desk.screenshot(SHOTS / f"{s.wm}-{iconify.__name__}.png"))
        toggle(s)
        wait_for(lambda: not s.mapped(), what=f"hidden by {name} at the first try")
        toggle(s)
        wait_for(s.at_home, what=f"shown by {name} at the first try")
    assert s.saved_pos() == {"x": HOME[0], "y": HOME[1]}


def pixels(png, x, y, w, h):
    raw = subprocess.run([CONVERT, str(png), "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    assert len(raw) == w * h * 3
    return lambda px, py: tuple(raw[(py * w + px) * 3:(py * w + px) * 3 + 3])


def distance_to(box, px, py):
    """Signed distance from a pixel's centre to a rounded box (negative inside)."""
    x, y, w, h, r = box
    r = min(r, w / 2, h / 2)
    qx = abs(px + 0.5 - (x + w / 2)) - (w / 2 - r)
    qy = abs(py + 0.5 - (y + h / 2)) - (h / 2 - r)
    outside = (max(qx, 0) ** 2 + max(qy, 0) ** 2) ** 0.5
    return outside + min(max(qx, qy), 0) - r


def drawn_boxes(s):
    return s.js("main", """
        return ['uprow', 'wgt'].map((id) => document.getElementById(id)).filter((e) => e.offsetParent)
          .map((e) => { const r = e.getBoundingClientRect();
                        return [r.left, r.top, r.width, r.height, parseFloat(getComputedStyle(e).borderTopLeftRadius)]; });
    """)


def check_cut(s, name, background):
    """A screenshot around the pill: outside what the page drew only `background` shows."""
    time.sleep(0.8)  # fades and the fit after a change settle
    SHOTS.mkdir(parents=True, exist_ok=True)
    # The timer widens now and then (0:09 to 0:10): the drawing is read on both sides of the shot.
    while True:
        boxes = drawn_boxes(s)
        png = s.desk.screenshot(SHOTS / f"{s.wm}-{name}-screen.png")
        if drawn_boxes(s) == boxes:
            break
    x, y = s.where()
    b = s.invoke("get_bounds")
    w, h = round(b["w"]), round(b["h"])
    at = pixels(png, x, y, w, h)
    outside = black = inside = kept = 0
    for py in range(h):
        for px in range(w):
            d = min(distance_to(box, px, py) for box in boxes)
            if d > 1.0:
                outside += 1
                black += at(px, py) == (0, 0, 0)
                assert at(px, py) == background, (name, px, py, at(px, py))
            elif d < -2.0:
                inside += 1
                kept += at(px, py) != background
    assert outside > 0 and black == 0
    assert kept == inside, f"{name}: the drawing itself shows"
    margin = 30
    subprocess.run([CONVERT, str(png), "-crop", f"{w + 2 * margin}x{h + 2 * margin}+{x - margin}+{y - margin}",
                    "+repage", str(SHOTS / f"{s.wm}-{name}.png")], check=True)
    png.unlink()


def below_the_pill(s):
    """A window under the pill's place, one colour, that reports the presses it gets."""
    x, y = HOME
    proc = subprocess.Popen([PYTHON, "-c", BELOW, f"400x400+{x - 100}+{y - 100}", "%02x%02x%02x" % BELOW_COLOUR],
                            env=s.desk.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    s.desk.procs.append(proc)
    heard = []
    threading.Thread(target=lambda: [heard.append(json.loads(line)) for line in proc.stdout], daemon=True).start()
    corner = SHOTS / "below.png"

    def painted():
        s.desk.screenshot(corner)
        return pixels(corner, x - 95, y - 95, 1, 1)(0, 0) == BELOW_COLOUR
    wait_for(painted, what="the window below")
    corner.unlink()
    return proc, heard


def test_where_nothing_composites_only_the_drawing_shows_and_takes_presses(session):
    s = session
    if s.composited and not pill_always_cut():
        # A compositor blends the transparent pixels: the window keeps its whole rectangle.
        assert shape_extents(s.desk, s.wid) is None
        return
    assert s.js("dashboard", "return await fernShell.invoke('close_dashboard');") is None
    if not s.composited:
        # Set after the window manager and the program started: fluxbox paints the root at its
        # start. A compositor paints the root its own way, so there the window below tells.
        s.desk.run([PYTHON, "-c", SET_ROOT, "%02x%02x%02x" % ROOT_COLOUR], check=True)
        check_cut(s, "capsule", ROOT_COLOUR)

    below, heard = below_the_pill(s)
    try:
        check_cut(s, "capsule-over-a-window", BELOW_COLOUR)
        b = s.invoke("get_bounds")
        # Inside the window, beside the capsule: the press goes to the window below.
        beside = (HOME[0] + round(b["w"]) - 8, HOME[1] + round(b["h"]) - 8)
        s.xdo("mousemove", *beside)
        time.sleep(0.15)
        s.xdo("click", 1)
        wait_for(lambda: list(beside) in heard, what="the press beside the capsule below")
        # On the capsule it is the pill's: the right button opens its menu.
        s.click("#microTime", button=3)
        wait_for(lambda: not s.js("main", "return document.getElementById('hmenu').hidden;"), what="the menu")
        wait_for(lambda: s.invoke("get_bounds")["h"] > 150, what="the window to grow")
        assert heard == [list(beside)], heard
        check_cut(s, "menu", BELOW_COLOUR)
        s.click('[data-act="hmenu"]')
        wait_for(lambda: s.invoke("get_bounds")["h"] < 150, what="the menu closed")
        # The update chip above the capsule is drawn too.
        s.js("main", "await fernShell.emit('update-ready', '1.0.19');")
        wait_for(lambda: len(drawn_boxes(s)) == 2, what="the chip")
        check_cut(s, "chip", BELOW_COLOUR)
        assert s.at_home()
    finally:
        below.terminate()


def test_the_cut_follows_a_compositor_that_comes_and_goes(session):
    s = session
    if s.composited or s.wm != "openbox":
        pytest.skip("one window manager without a compositor is enough")

    b = s.invoke("get_bounds")
    cut = shape_extents(s.desk, s.wid)
    assert cut and cut != f"{round(b['w'])}x{round(b['h'])}+0+0", cut
    compositor = s.desk.spawn(["xcompmgr", "-n"])
    if pill_always_cut():
        # An opaque view keeps its cut under the compositor (given the time the whole window took).
        time.sleep(2)
        assert shape_extents(s.desk, s.wid) == cut
    else:
        wait_for(lambda: shape_extents(s.desk, s.wid) is None, what="the whole window once composited")
    compositor.terminate()
    compositor.wait()
    wait_for(lambda: shape_extents(s.desk, s.wid) == cut, what="the cut back without the compositor")


# The mode Xvfb's one RandR output switches to when the right half of its screen goes away.
HALF_MODE = ["1920x1080_t", "148.5", "1920", "2008", "2052", "2200", "1080", "1084", "1089", "1125"]


def on_screen(rect, width=1920, height=1080):
    x, y, w, h = rect
    return 0 <= x and 0 <= y and x + w <= width and y + h <= height


@pytest.mark.parametrize("wm", ["openbox", "xfwm4"])
def test_a_monitor_that_goes_away_leaves_the_windows_wholly_on_the_one_left(wm):
    s = Session(wm, False, width=3840, home=(3000, 300))
    try:
        wait_for(lambda: s.where() == (3000, 300), what="the pill on the right half")
        s.js("dashboard", "await fernShell.invoke('show_self'); await fernShell.invoke('move_window', {x: 2400, y: 140});")
        pid = s.program.pid()
        dash = next(w for w in window_ids(s.desk, pid) if w != s.wid and s.rect(w)[2] >= 1000)
        wait_for(lambda: "IsViewable" in s.info(dash) and s.rect(dash)[:2] == (2400, 140), what="the dashboard on the right")
        time.sleep(0.6)  # the place the pill page saves of itself settles first

        for argv in (["--newmode", *HALF_MODE], ["--addmode", "screen", HALF_MODE[0]],
                     ["--output", "screen", "--mode", HALF_MODE[0]]):
            s.desk.run(["xrandr", *argv], check=True)
        shrunk = time.monotonic()
        wait_for(lambda: on_screen(s.rect()) and on_screen(s.rect(dash)), timeout=2.0,
                 what="both windows wholly on the monitor left")
        assert time.monotonic() - shrunk < 2.0
        SHOTS.mkdir(parents=True, exist_ok=True)
        s.desk.screenshot(SHOTS / f"{wm}-monitor-gone.png")
        pill = s.rect()
        # Brought onto the monitor as little as it takes: its right edge at the monitor's.
        assert pill[0] + pill[2] == 1920 and pill[1] == 300, pill
        wait_for(lambda: s.saved_pos() == {"x": pill[0], "y": pill[1]}, what="the new place saved")

        s.program.close()
        s.start()
        wait_for(lambda: on_screen(s.rect()) and s.where() == pill[:2], what="the pill where it was brought")
        s.desk.screenshot(SHOTS / f"{wm}-monitor-gone-restarted.png")
    finally:
        s.close()


def test_extreme_sizes_leave_the_pill_on_its_monitor(session):
    s = session
    s.invoke("resize", {"width": 1e300, "height": 1e300})
    s.invoke("resize_on_monitor", {"width": 1e19, "height": 1e19})
    # Wider and taller than its monitor: at the monitor's left and top edges.
    wait_for(lambda: s.where() == (0, 0), what="the huge pill at the monitor's corner")
    s.invoke("resize_on_monitor", {"width": 200, "height": 200})
    wait_for(lambda: s.rect() == (0, 0, 200, 200), what="the small pill where it was")
    s.invoke("move_window", {"x": HOME[0], "y": HOME[1]})
    s.invoke("resize", {"width": 120, "height": 80})
    wait_for(s.at_home, what="the pill back home")


@pytest.mark.parametrize("wm", ["openbox", "xfwm4"])
def test_a_pill_moved_off_the_screen_comes_wholly_back_and_is_restored_there(wm):
    # Both keep a corner of a window moved off the screen in sight, too small to take hold of:
    # openbox 12 x 8 pixels, xfwm4 29 x 29.
    s = Session(wm, False)
    try:
        SHOTS.mkdir(parents=True, exist_ok=True)
        for target in [(5000, 5000), (-200, -200)]:
            before = s.rect()
            s.xdo("windowmove", s.wid, *target)
            wait_for(lambda: s.rect() != before and on_screen(s.rect()), timeout=3.0,
                     what=f"the pill moved to {target} wholly back on the screen")
            pill = s.rect()
            x, y = pill[:2]
            wait_for(lambda: s.saved_pos() == {"x": x, "y": y}, what=f"{pill} saved")
            time.sleep(0.6)
            assert s.rect() == pill
            s.desk.screenshot(SHOTS / f"{wm}-moved-to-{target[0]}.png")
        s.program.close()
        s.start()
        wait_for(lambda: s.rect() == pill, what=f"the pill restored at {pill}")

        # A corner saved as an earlier version did comes back whole at the next start.
        s.program.close()
        config = s.desk.read_json("config.json")
        config["pos"] = {"x": 1908, "y": 1072}
        (s.desk.data_dir / "config.json").write_text(json.dumps(config))
        s.start()
        wait_for(lambda: on_screen(s.rect()) and s.rect()[2:] == pill[2:], what="the pill restored whole")
        assert s.where() == (1920 - pill[2], 1080 - pill[3])
    finally:
        s.close()
