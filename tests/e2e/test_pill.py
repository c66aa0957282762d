"""The pill on a real desktop: a composited Xvfb with openbox, the real program, real pointer input
through xdotool. Screenshots of what the user sees go to build/e2e-shots (or $FERNSTROLL_SHOTS)."""

import json
import os
import re
import time
from pathlib import Path

import pytest

from harness import ROOT, Desktop, Program, shape_extents, wait_for, window_ids

SHOTS = Path(os.environ.get("FERNSTROLL_SHOTS", ROOT / "build" / "e2e-shots"))
CONVERT = "/usr/bin/convert"

# Thresholds in minutes small enough that a sit of a second or two has climbed the whole ladder.
CLIMB = {"warn": 0.001, "nag": 0.002, "warning": 0.003, "critical": 0.004, "insane": 0.005}
AT_NAG = {"warn": 0.001, "nag": 0.002, "warning": 600, "critical": 700, "insane": 800}


@pytest.fixture
def desk():
    d = Desktop(compositor=True)
    yield d
    d.close()


class Pill:
    """The running program seen through the pill's window."""

    def __init__(self, desk, config=None):
        self.desk = desk
        if config is not None:
            desk.data_dir.mkdir(parents=True, exist_ok=True)
            (desk.data_dir / "config.json").write_text(json.dumps(config))
        self.program = Program(desk)
        self.pid = self.program.pid()
        self.wid = wait_for(self._find_window, timeout=15, what="the pill window")
        # The first fit shrinks the window from its created size to the drawing.
        wait_for(lambda: self.bounds()["w"] < 284, timeout=10, what="the first fit")
        # The dashboard's page loads after the pill's and shows itself: the desktop settles first.
        if (config or {}).get("openDash", True) is not False:
            wait_for(lambda: self.program.run_js("dashboard", "return await fernShell.shell('window.is_visible')")
                     .get("ok"), timeout=15, what="the dashboard shown")

    def _find_window(self):
        for wid in window_ids(self.desk, self.pid):
            info = self.desk.run(["xwininfo", "-id", str(wid)]).stdout
            if "Depth: 32" in info and "IsViewable" in info:
                return wid
        return None

    def close(self):
        self.program.close()
        wait_for(lambda: not Path(f"/proc/{self.pid}").exists(), timeout=10, what="the program to end")

    def js(self, body, *args):
        answer = self.program.run_js("main", body, *args)
        assert "ok" in answer, answer
        return answer["ok"]

    def invoke(self, cmd, args=None):
        answer = self.program.invoke("main", cmd, args)
        assert "ok" in answer, answer
        return answer["ok"]

    def bounds(self):
        return self.invoke("get_bounds")

    def mapped(self):
        return "IsViewable" in self.desk.run(["xwininfo", "-id", str(self.wid)]).stdout

    def has_class(self, element_id, name):
        return self.js("return document.getElementById(arguments[0]).classList.contains(arguments[1]);",
                       element_id, name)

    def timer(self):
        return self.js("const t = document.getElementById('microTime');"
                       "return [t.className, t.textContent, document.querySelector('.micro-logo').textContent];")

    def point(self, selector):
        """Screen position of the centre of an element of the pill page."""
        r = self.js("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                    "return [r.left + r.width / 2, r.top + r.height / 2];", selector)
        b = self.bounds()
        return round(b["x"] + r[0]), round(b["y"] + r[1])

    def xdo(self, *args):
        self.desk.run(["xdotool", *[str(a) for a in args]], check=True)

    def click(self, selector, button=1):
        x, y = self.point(selector)
        self.xdo("mousemove", x, y)
        time.sleep(0.15)
        self.xdo("click", button)

    def hover(self):
        x, y = self.point("#microTime")
        self.xdo("mousemove", x, y)
        wait_for(lambda: self.has_class("wgt", "hov"), timeout=3, what="hover icons")

    def shot(self, name, margin=40):
        # Colour, ring and entrance transitions take up to half a second.
        time.sleep(1.0)
        SHOTS.mkdir(parents=True, exist_ok=True)
        full = SHOTS / f"{name}-screen.png"
        self.desk.screenshot(full)
        b = self.bounds()
        crop = SHOTS / f"{name}.png"
        self.desk.run([CONVERT, str(full), "-crop",
                       f"{round(b['w']) + 2 * margin}x{round(b['h']) + 2 * margin}"
                       f"+{max(0, round(b['x']) - margin)}+{max(0, round(b['y']) - margin)}",
                       "+repage", str(crop)], check=True)
        full.unlink()
        return crop


@pytest.fixture
def pill_factory(desk):
    started = []

    def start(config=None):
        p = Pill(desk, config)
        started.append(p)
        return p

    yield start
    for p in started:
        p.close()


def pixel(desk, png, x, y):
    return desk.run([CONVERT, str(png), "-format", f"%[pixel:p{{{x},{y}}}]", "info:"], check=True).stdout


def test_pill_is_shown_on_top_and_see_through_around_the_capsule(desk, pill_factory):
    pill = pill_factory()
    state = desk.run(["xprop", "-id", str(pill.wid), "_NET_WM_STATE"]).stdout
    assert "_NET_WM_STATE_ABOVE" in state

    b = pill.bounds()
    # A normal window opened over the pill stays below it.
    other = desk.spawn(["xclock", "-geometry", f"300x300+{round(b['x']) - 50}+{round(b['y']) - 50}"])
    try:
        time.sleep(1.5)
        stacking = desk.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"]).stdout
        ids = [int(w, 16) for w in stacking.split("#", 1)[1].replace(",", " ").split()]
        assert ids.index(pill.wid) > len(ids) - 3, stacking
    finally:
        other.terminate()
        other.wait()
    time.sleep(0.5)

    SHOTS.mkdir(parents=True, exist_ok=True)
    png = desk.screenshot(SHOTS / "transparency-screen.png")
    x, y, w, h = round(b["x"]), round(b["y"]), round(b["w"]), round(b["h"])
    capsule = pill.js("const r = document.getElementById('wgt').getBoundingClientRect();"
                      "return [r.right, r.bottom];")
    assert capsule[0] < w - 5 and capsule[1] < h - 5, "the window keeps a margin beside the capsule"
    # Inside the window but outside the capsule the desktop shows through unchanged.
    assert pixel(desk, png, x + w - 3, y + h - 3) == pixel(desk, png, x + w + 20, y + h + 20)
    assert pixel(desk, png, x + 20, y + 17) != pixel(desk, png, x + w + 20, y + h + 20)
    png.unlink()


def rgb_pixels(desk, png, x, y, w, h):
    """The colours of a rectangle of a screenshot, row by row."""
    text = desk.run([CONVERT, str(png), "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "txt:-"],
                    check=True).stdout
    return [tuple(int(v) for v in m.groups()) for m in re.finditer(r"\((\d+),(\d+),(\d+)", text)]


# The dark theme's card (--bg) and what the desktop shows beside it.
CARD = (0x19, 0x1B, 0x1F)


def near(colour, expected, tolerance=10):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


@pytest.mark.parametrize("composited", [True, False], ids=["composited", "uncomposited"])
def test_the_whole_pill_is_drawn_and_the_desktop_beside_it(composited):
    """What a person sees a few ticks after the start: the card, the coloured seedling and the
    digits, and the desktop unchanged beside the capsule, with or without a compositor."""
    desk = Desktop(compositor=composited)
    try:
        pill = Pill(desk, {"openDash": False})
        # The colour fades of the start are long over and several ticks have redrawn the digits.
        wait_for(lambda: pill.timer()[1] not in ("0:00", "0:01", "0:02", "0:03"), timeout=20,
                 what="a few ticks")
        pill.xdo("mousemove", 5, 5)
        time.sleep(1.2)
        b = pill.bounds()
        boxes = pill.js("""return ['wgt', 'microTime'].map(id => document.getElementById(id))
            .concat(document.querySelector('.micro-logo'))
            .map(e => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; });""")
        SHOTS.mkdir(parents=True, exist_ok=True)
        png = desk.screenshot(SHOTS / f"whole-pill-{'composited' if composited else 'uncomposited'}.png")
        x0, y0 = round(b["x"]), round(b["y"])
        (cl, ct, cr, cb), (tl, _, _, _), (sl, st, sr, sb) = [[round(v) for v in box] for box in boxes]
        mid = (ct + cb) // 2

        seedling = rgb_pixels(desk, png, x0 + sl, y0 + st, sr - sl, sb - st)
        green = [p for p in seedling if p[1] > p[0] + 40 and p[1] > p[2] + 20]
        assert len(green) >= 30, f"the seedling is not drawn in colour: {len(green)} green pixels"

        # The card between its edge and the seedling, between the seedling and the digits, and in
        # its padding above the digits: all the card's colour.
        for name, (x, y) in {"left end": (cl + 5, mid), "gap": ((sr + tl) // 2, mid),
                             "above the digits": (tl + 4, ct + 3), "right end": (cr - 5, mid)}.items():
            colour = rgb_pixels(desk, png, x0 + x, y0 + y, 1, 1)[0]
            assert near(colour, CARD), f"{name} of the card at {x},{y} is {colour}, not the card's {CARD}"

        # Inside the window but outside the capsule, the desktop as it is beside the window.
        beside = rgb_pixels(desk, png, x0 + round(b["w"]) + 20, y0 + round(b["h"]) + 20, 1, 1)[0]
        for x, y in ((round(b["w"]) - 3, round(b["h"]) - 3), (cr + 3, mid), (2, 2)):
            assert rgb_pixels(desk, png, x0 + x, y0 + y, 1, 1)[0] == beside, f"the window at {x},{y}"
        pill.close()
    finally:
        desk.close()


@pytest.mark.parametrize("theme", ["dark", "light"])
def test_screenshots_of_stages_ring_and_countdown(pill_factory, theme):
    base = {"theme": theme, "ring": True}
    pill = pill_factory(dict(base, warn=600, nag=700, warning=800, critical=900, insane=1000))
    wait_for(lambda: pill.timer()[1] != "0:00", what="the sit to start")
    assert pill.timer()[0] == "timer tmicro fresh"
    assert pill.has_class("root", "light") == (theme == "light")
    pill.shot(f"{theme}-fresh-ring")
    pill.close()

    for name, ladder in (("nag", AT_NAG), ("insane", CLIMB)):
        pill = pill_factory(dict(base, **ladder))
        # The sit grows only while the user is at the desk: a slow start must not leave the display
        # idle past the grace period.
        pill.xdo("mousemove", 400, 400 + len(name))
        wait_for(lambda: pill.timer()[0] == f"timer tmicro {name}", what=name)
        dash = pill.js("const r = document.getElementById('pillProgRect');"
                       "return [r.getAttribute('stroke-dasharray'), r.getAttribute('stroke-dashoffset')];")
        assert float(dash[1]) == 0.0, "past nag the ring is full"
        assert float(dash[0]) > 150
        pill.shot(f"{theme}-{name}-ring")
        pill.close()


def test_break_countdown_after_twenty_idle_seconds(pill_factory):
    pill = pill_factory({"breakCountdown": True, "ring": True, "brkSec": 300})
    # No input reaches the display, so the idle time grows from the start.
    wait_for(lambda: "counting" in pill.timer()[0], timeout=40, interval=0.5, what="the countdown")
    cls, text, sprout = pill.timer()
    assert cls == "timer tmicro fresh counting"
    assert sprout == "🌿"
    minutes, seconds = text.split(":")
    assert 270 <= int(minutes) * 60 + int(seconds) <= 280
    pill.shot("dark-countdown-ring")


def test_menu_and_task_list_open_and_the_chip_shows(pill_factory):
    pill = pill_factory({"tasks": [{"id": "t1", "text": "Water the fern", "done": True},
                                   {"id": "t2", "text": "<b>Stretch</b> after lunch", "done": False},
                                   {"text": "an entry without id"}]})
    home = pill.bounds()
    pill.click("#microTime", button=3)
    wait_for(lambda: not pill.js("return document.getElementById('hmenu').hidden;"), what="the menu")
    wait_for(lambda: pill.bounds()["h"] > 150, what="the window to grow")
    pill.shot("dark-menu")

    pill.click('[data-act="tasks"]')
    wait_for(lambda: not pill.js("return document.getElementById('tasks').hidden;"), what="the task list")
    rows = pill.js("return [...document.querySelectorAll('#tkList .tk-tx')].map(e => e.textContent);")
    assert rows == ["Water the fern", "<b>Stretch</b> after lunch"]
    time.sleep(0.6)
    pill.shot("dark-tasks")

    # Add a task with the keyboard; Enter keeps the input open for the next one.
    pill.click('[data-act="taskadd"]')
    time.sleep(0.3)
    pill.xdo("type", "--delay", "20", "  Call Sam  ")
    pill.xdo("key", "Return")
    wait_for(lambda: any(t.get("text") == "Call Sam"
                         for t in (pill.desk.read_json("config.json") or {}).get("tasks", [])),
             what="the task to be saved")
    tasks = pill.desk.read_json("config.json")["tasks"]
    # The entry without an id went at this first change of the list.
    assert [t["text"] for t in tasks] == ["Water the fern", "<b>Stretch</b> after lunch", "Call Sam"]
    assert not pill.js("return document.getElementById('tkInput').hidden;")
    pill.xdo("key", "Escape")

    pill.click('[data-act="tasks"]')
    wait_for(lambda: pill.bounds()["h"] < 150, what="the window to shrink")
    b = pill.bounds()
    assert (b["x"], b["y"]) == (home["x"], home["y"])

    pill.js("await fernShell.emit('update-ready', '1.0.19');")
    wait_for(lambda: not pill.js("return document.getElementById('uprow').hidden;"), what="the chip")
    wait_for(lambda: pill.bounds()["h"] > home["h"] or pill.bounds()["h"] >= 80, what="the fit")
    assert pill.js("return document.querySelector('.uprow-tx').textContent;") == "Update ready"
    pill.shot("dark-chip")

    # Nothing was downloaded, so the install is refused: the chip stays in its installing state.
    pill.click(".uprow-btn")
    wait_for(lambda: pill.js("return document.querySelector('.uprow-btn').disabled;"), what="installing")
    time.sleep(1)
    assert pill.js("return [document.querySelector('.uprow-tx').textContent,"
                   " document.querySelector('.uprow-btn').textContent];") == ["Updating…", "Restarting…"]
    assert pill.mapped()


def test_hover_icons_show_and_vanish_when_the_cursor_leaves(pill_factory):
    pill = pill_factory()
    pill.xdo("mousemove", 5, 5)
    pill.hover()
    b = pill.bounds()
    pill.xdo("mousemove", round(b["x"] + b["w"] + 200), round(b["y"] + b["h"] + 200))
    left = time.monotonic()
    wait_for(lambda: not pill.has_class("wgt", "hov"), timeout=2, interval=0.02, what="the hover to end")
    assert time.monotonic() - left < 0.6  # 200 ms of checks plus the round trip of this probe


def test_right_click_opens_the_menu_and_no_native_menu(desk, pill_factory):
    pill = pill_factory()

    def viewable_top_windows():
        tree = desk.run(["xwininfo", "-root", "-children"]).stdout
        ids = [line.split()[0] for line in tree.splitlines() if line.strip().startswith("0x")]
        return {w for w in ids if "IsViewable" in desk.run(["xwininfo", "-id", w]).stdout}

    before = viewable_top_windows()
    pill.click(".micro-logo", button=3)
    wait_for(lambda: not pill.js("return document.getElementById('hmenu').hidden;"), what="the menu")
    time.sleep(0.5)
    assert viewable_top_windows() == before, "a native menu popped up"
    pill.click("#microTime", button=3)
    time.sleep(0.3)
    assert not pill.js("return document.getElementById('hmenu').hidden;")
    assert viewable_top_windows() == before


def test_drag_saves_the_place_and_a_restart_restores_it(desk, pill_factory):
    pill = pill_factory()
    start = pill.bounds()
    if shape_extents(desk, pill.wid) is None:
        # Hovering covers the sprout with the icons, so press on the transparent margin below the pill.
        x, y = round(start["x"] + 10), round(start["y"] + start["h"] - 10)
        assert pill.js("return document.elementFromPoint(10, arguments[0]).tagName;", start["h"] - 10) in ("HTML", "BODY")
    else:
        # A window cut to its drawing has no margin to press on: a point of the card that no hover
        # icon covers.
        pill.hover()
        at = pill.js("""const card = document.getElementById('wgt').getBoundingClientRect();
            for (let y = card.top + 2; y < card.bottom - 2; y += 2)
              for (let x = card.left + 2; x < card.right - 2; x += 2) {
                const e = document.elementFromPoint(x, y);
                if (e && e.closest('#wgt') && !e.closest('button, input, textarea, [data-act]')) return [x, y];
              }
            return null;""")
        assert at, "the hovered card has a place to take hold of"
        x, y = round(start["x"] + at[0]), round(start["y"] + at[1])
    pill.xdo("mousemove", x, y)
    time.sleep(0.2)
    pill.xdo("mousedown", 1)
    for step in range(1, 11):
        pill.xdo("mousemove", x - 30 * step, y - 20 * step)
        time.sleep(0.03)
    pill.xdo("mouseup", 1)
    moved = wait_for(lambda: (lambda b: b if abs(b["x"] - start["x"]) > 100 else None)(pill.bounds()),
                     what="the window to move")
    released = time.monotonic()
    saved = wait_for(lambda: (desk.read_json("config.json") or {}).get("pos") == {"x": moved["x"], "y": moved["y"]},
                     timeout=3, interval=0.05, what="the saved position")
    assert saved and time.monotonic() - released >= 0.3
    assert abs(moved["x"] - (start["x"] - 300)) < 40 and abs(moved["y"] - (start["y"] - 200)) < 40
    pill.close()

    again = pill_factory()
    b = again.bounds()
    assert (b["x"], b["y"]) == (moved["x"], moved["y"])


def test_menu_near_the_corner_stays_on_the_monitor_and_closing_returns(pill_factory):
    pill = pill_factory()
    # Near the bottom-right corner of the 1920 x 1080 monitor, with the menu's room off-screen.
    pill.invoke("move_window", {"x": 1780, "y": 990})
    home = wait_for(lambda: (lambda b: b if (b["x"], b["y"]) == (1780, 990) else None)(pill.bounds()),
                    what="the move")
    pill.click("#microTime", button=3)
    wait_for(lambda: pill.bounds()["h"] > 150, what="the window to grow")
    grown = wait_for(lambda: (lambda b: b if b["x"] + b["w"] <= 1920 and b["y"] + b["h"] <= 1080 else None)(
        pill.bounds()), what="the window to be pulled onto the monitor")
    assert grown["x"] < home["x"] and grown["y"] < home["y"]
    pill.shot("dark-menu-corner")

    pill.click('[data-act="hmenu"]')
    back = wait_for(lambda: (lambda b: b if b["h"] < 150 else None)(pill.bounds()), what="the window to shrink")
    back = wait_for(lambda: (lambda b: b if (b["x"], b["y"]) == (1780, 990) else None)(pill.bounds()),
                    what="the window to return")
    assert back["w"] == home["w"] and back["h"] == home["h"]


def test_hide_pill_hides_the_window_and_stores_persist_off(desk, pill_factory):
    pill = pill_factory()
    pill.click("#microTime", button=3)
    wait_for(lambda: not pill.js("return document.getElementById('hmenu').hidden;"), what="the menu")
    time.sleep(0.3)
    pill.click('[data-act="hidepill"]')
    wait_for(lambda: not pill.mapped(), what="the pill to hide")
    wait_for(lambda: (desk.read_json("config.json") or {}).get("persist") is False, what="persist off")


def test_the_card_keeps_its_width_while_the_timer_counts(pill_factory):
    pill = pill_factory()
    # The face lays the timer out as one box per digit, colons as text between them.
    wait_for(lambda: pill.timer()[1] not in ("0:00", "0:01"), what="the sit to count")
    parts = pill.js("return [...document.getElementById('microTime').childNodes]"
                    ".map(n => n.nodeType === 3 ? n.data : n.className);")
    assert parts == ["dg", ":", "dg", "dg"]

    # Every digit fits its box, and the box is as wide as the widest digit of the font.
    box, natural = pill.js("""
        await document.fonts.ready;
        const t = document.getElementById('microTime');
        const probe = document.createElement('span');
        probe.style.cssText = 'position:absolute; visibility:hidden; white-space:pre';
        const style = getComputedStyle(t);
        for (const key of ['fontFamily', 'fontWeight', 'fontSize', 'letterSpacing']) probe.style[key] = style[key];
        document.body.append(probe);
        const natural = [...'0123456789'].map(d => { probe.textContent = d; return probe.getBoundingClientRect().width; });
        probe.remove();
        return [t.querySelector('.dg').getBoundingClientRect().width, natural];""")
    assert max(natural) - min(natural) > 2, "the font's own digits differ in width"
    assert max(natural) <= box <= max(natural) + 0.5, (box, natural)

    # Ten minutes of m:ss texts written into the digit boxes the way the face writes
    # a new second: the card's width changes only with the number of characters.
    widths = pill.js("""
        const t = document.getElementById('microTime');
        const card = document.getElementById('wgt');
        const write = (text) => {
          const digits = [...text].filter(c => c !== ':');
          t.querySelectorAll('.dg').forEach((box, i) => { box.firstChild.data = digits[i]; });
        };
        const out = {};
        for (let s = 0; s < 600; s += 1) {
          write(`${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`);
          (out[card.getBoundingClientRect().width] ??= []).push(s);
        }
        return Object.keys(out);""")
    assert len(widths) == 1, widths

    # The real timer, one real second on: still the same width, and the window fitted to it.
    before = pill.js("return document.getElementById('wgt').getBoundingClientRect().width;")
    shown = pill.timer()[1]
    pill.xdo("mousemove", 300, 300)
    wait_for(lambda: pill.timer()[1] != shown, what="the next second")
    assert pill.js("return document.getElementById('wgt').getBoundingClientRect().width;") == before
    assert float(widths[0]) == before
    pill.shot("dark-timer-digits", margin=10)
