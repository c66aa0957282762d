"""The dashboard on the real program: start-up rule and splash, second launch, the settings file
round trip, and screenshots of the frame and the Settings tab in both themes."""

import datetime
import json
import time
from pathlib import Path

import pytest

from harness import BINARY, Program, program_version, wait_for
from testkit.dashboard import SHOTS, dash, dashboard_window, screen_point, started, visible, window_origin
from testkit.tray_host import TrayHost


def today_key(day_start=4):
    d = (datetime.datetime.now() - datetime.timedelta(hours=day_start)).date()
    return f"{d.year}-{d.month}-{d.day}"


# Keys the pill owns; a dashboard write must leave them exactly as they were. They are complete and
# the tally is today's, so a periodic pill write landing meanwhile carries the same values (only the
# screen-time counter may have grown).
PILL_KEYS = {
    "pos": {"x": 40, "y": 60},
    "view": 2,
    "show": {"breaks": True, "longest": True, "since": True},
    "tasks": [{"id": 1, "text": "stretch", "done": False}],
    "stats": {"date": today_key(), "breaks": 2, "longest": 600},
    "life": {"breaks": 7, "cleanSessions": 5, "nagSessions": 2, "offScreenSec": 1200, "longBreakSec": 600,
             "longestBreakSec": 400, "longestSitSec": 3000, "screenSec": 90000, "daysActive": 3,
             "currentStreak": 1, "bestStreak": 3, "firstDay": "2026-1-1", "lastActiveDay": "2026-1-3"},
    "brk": 2,
    "sens": "Med",
    "handAdded": "kept",
}


def write_config(desktop, cfg):
    desktop.data_dir.mkdir(parents=True, exist_ok=True)
    (desktop.data_dir / "config.json").write_text(json.dumps(cfg))


def splash_played(program):
    return dash(program, "return document.getElementById('welcome').classList.contains('play')")


def release_slider(program, key, value):
    dash(program, """
        const input = document.querySelector(`input[data-setkey="${arguments[0]}"]`);
        input.value = String(arguments[1]);
        input.dispatchEvent(new Event('input', { bubbles: true }));
        input.dispatchEvent(new Event('change', { bubbles: true }));
    """, key, value)


def pill_visible(program):
    return program.run_js("main", "return await fernShell.shell('window.is_visible')")["ok"]


def assert_pill_keys_kept(cfg, *keys):
    for key in keys or PILL_KEYS:
        want, got = PILL_KEYS[key], cfg[key]
        if key == "life":
            assert got["screenSec"] >= want["screenSec"]
            want, got = {**want, "screenSec": 0}, {**got, "screenSec": 0}
        assert got == want, key


def config(desktop):
    return desktop.read_json("config.json") or {}


def test_start_at_login_stays_hidden_without_splash(desktop):
    program = Program(desktop, args=["--minimized"])
    try:
        started(program)
        # Give a wrongly scheduled show a chance to happen before asserting it did not.
        program.run_js("dashboard", "await new Promise((r) => setTimeout(r, 800));")
        assert visible(program) is False
        assert splash_played(program) is False
        # Opened later (the pill's menu, the tray's Open): the Overview, with no splash in front.
        dash(program, "document.querySelector('[data-tab=\"logs\"]').click();")
        assert program.invoke("main", "open_dashboard", {"tab": "overview"}) == {"ok": None}
        assert wait_for(lambda: visible(program), what="dashboard shown")
        assert wait_for(lambda: dash(program, "return document.getElementById('headTitle').textContent") == "Dashboard")
        assert splash_played(program) is False
    finally:
        program.close()


def test_normal_start_shows_the_dashboard_with_the_splash(program):
    started(program)
    assert wait_for(lambda: visible(program), what="dashboard shown")
    assert splash_played(program)
    # The splash hides itself again at the end of its play.
    assert wait_for(lambda: dash(program, "return document.getElementById('welcome').hidden"), timeout=5)
    assert dash(program, "return document.getElementById('brandVer').textContent") == f"v{program_version()}"


def test_open_dash_off_stays_hidden_until_a_second_launch(desktop):
    write_config(desktop, {"openDash": False})
    program = Program(desktop)
    try:
        started(program)
        program.run_js("dashboard", "await new Promise((r) => setTimeout(r, 800));")
        assert visible(program) is False
        assert splash_played(program) is False
        dash(program, "document.querySelector('[data-tab=\"settings\"]').click();")
        second = desktop.run([str(BINARY)], timeout=15)
        assert second.returncode == 0
        assert wait_for(lambda: visible(program), what="dashboard shown by the second launch")
        assert wait_for(lambda: splash_played(program), what="welcome splash")
        # "home" is not a tab: the open tab stays.
        assert dash(program, "return document.getElementById('headTitle').textContent") == "Settings"
    finally:
        program.close()


def test_slider_release_writes_the_ladder_and_keeps_the_pill_keys(desktop):
    write_config(desktop, {**PILL_KEYS, "warn": 12, "nag": 30, "warning": 60, "critical": 120, "insane": 240})
    program = Program(desktop)
    try:
        started(program)
        release_slider(program, "warn", 45)

        def written():
            cfg = desktop.read_json("config.json")
            return cfg if cfg and cfg.get("warn") == 45 else None

        cfg = wait_for(written, what="config.json written")
        assert (cfg["warn"], cfg["nag"], cfg["warning"]) == (45, 50, 60)
        assert_pill_keys_kept(cfg)
        assert dash(program, "return document.getElementById('nagOptsV').textContent") == "50m"
    finally:
        program.close()


@pytest.mark.parametrize("theme", ["light", "dark"])
def test_screenshots_of_the_frame_and_settings(shared_program, shared_desktop, theme):
    program, desktop = shared_program, shared_desktop
    started(program)
    wait_for(lambda: visible(program), what="dashboard shown")
    wait_for(lambda: dash(program, "return document.getElementById('welcome').hidden"), timeout=5)
    dash(program, "document.querySelector('[data-tab=\"overview\"]').click();")
    dash(program, "document.querySelector(`[data-theme=\"${arguments[0]}\"]`).click();", theme)
    wait_for(lambda: dash(program, "return document.getElementById('mt').classList.contains('dark')") == (theme == "dark"))
    SHOTS.mkdir(parents=True, exist_ok=True)
    program.run_js("dashboard", "await new Promise((r) => setTimeout(r, 700));")
    desktop.screenshot(SHOTS / f"dashboard-{theme}.png")
    dash(program, "document.querySelector('[data-tab=\"settings\"]').click();")
    program.run_js("dashboard", "await new Promise((r) => setTimeout(r, 900));")
    desktop.screenshot(SHOTS / f"settings-{theme}.png")
    assert dash(program, "return document.getElementById('headTitle').textContent") == "Settings"


def test_tray_toggle_flips_persist_the_sidebar_switch_and_the_pill(desktop):

    host = TrayHost(desktop)
    program = Program(desktop)
    try:
        host.wait_registered()
        started(program)
        assert wait_for(lambda: pill_visible(program), what="pill shown at boot")
        switch_on = "return document.getElementById('persistSw').classList.contains('on')"
        assert dash(program, switch_on) is True
        for persist in (False, True):
            assert host.ask("click Show / hide pill (persistence)") == {"ok": True}
            wait_for(lambda: config(desktop).get("persist") is persist, what=f"persist {persist}")
            assert wait_for(lambda: dash(program, switch_on) is persist, what="sidebar switch")
            assert wait_for(lambda: pill_visible(program) is persist, what="pill visibility")
    finally:
        program.close()


def test_hide_pill_turns_the_sidebar_switch_off(shared_program):
    program = shared_program
    started(program)
    program.run_js("main", "document.querySelector('[data-act=\"hidepill\"]').click();")
    assert wait_for(lambda: not pill_visible(program), what="pill hidden")
    switch_on = "return document.getElementById('persistSw').classList.contains('on')"
    assert wait_for(lambda: dash(program, switch_on) is False, what="switch off")
    dash(program, "document.getElementById('persistSw').click();")
    assert wait_for(lambda: pill_visible(program), what="pill shown by the switch")


def test_dashboard_theme_rethemes_the_pill(shared_program):
    program = shared_program
    started(program)
    pill_light = "return document.getElementById('root').classList.contains('light')"
    for theme, light in (("dark", False), ("light", True), ("dark", False)):
        dash(program, "document.querySelector(`[data-theme=\"${arguments[0]}\"]`).click();", theme)
        assert wait_for(lambda: program.run_js("main", pill_light)["ok"] is light, what=f"pill {theme}")


def test_slider_release_survives_the_pill_writing_every_second(desktop):
    write_config(desktop, {**PILL_KEYS, "stats": {"date": today_key(), "breaks": 2, "longest": 600}})
    program = Program(desktop)
    try:
        started(program)
        # Whole-document writes from the pill, far more often than it makes them on its own.
        program.run_js("main", "window.__writer = setInterval(() => window.fs.saveStats({}), 100);")
        time.sleep(0.5)
        release_slider(program, "nag", 20)  # dragged onto the nudge's 12: pushed above it
        time.sleep(2)
        cfg = config(desktop)
        assert (cfg["warn"], cfg["nag"]) == (12, 20)
        release_slider(program, "warn", 45)
        time.sleep(2)
        program.run_js("main", "clearInterval(window.__writer);")
        time.sleep(0.5)
        cfg = config(desktop)
        assert (cfg["warn"], cfg["nag"], cfg["warning"]) == (45, 50, 60)
        for key in ("pos", "tasks", "show", "handAdded", "brk", "sens"):
            assert_pill_keys_kept(cfg, key)
        assert cfg["life"]["breaks"] == 7 and cfg["life"]["bestStreak"] == 3
        # The pill now holds the dashboard's values too: its own later writes keep them.
        program.run_js("main", "await window.fs.saveStats({});")
        assert (config(desktop)["warn"], config(desktop)["nag"]) == (45, 50)
    finally:
        program.close()


def test_reset_stats_zeroes_the_sit_and_todays_tally_and_keeps_life(desktop):
    life = {"breaks": 7, "bestStreak": 3, "currentStreak": 2, "longestSitSec": 4000}
    write_config(desktop, {"stats": {"date": today_key(), "breaks": 3, "longest": 900}, "life": life})
    program = Program(desktop)
    try:
        started(program)
        dash(program, """
            window.__huds = [];
            await fernShell.listen('hud-state', (e) => window.__huds.push(e.payload));
        """)
        last_hud = "return window.__huds[window.__huds.length - 1] || null"
        assert wait_for(lambda: (dash(program, last_hud) or {}).get("breaks") == 3, what="tally in hud-state")
        dash(program, "document.querySelector('[data-act=\"reset\"]').click();")
        hud = wait_for(lambda: (lambda h: h if h and h.get("breaks") == 0 else None)(dash(program, last_hud)),
                       what="hud after reset")
        assert hud["longest"] == 0 and hud["elapsed"] <= 1
        cfg = wait_for(lambda: (lambda c: c if c.get("stats", {}).get("breaks") == 0 else None)(config(desktop)),
                       what="tally saved")
        assert cfg["stats"]["longest"] == 0
        for key, value in life.items():
            assert cfg["life"][key] == value, key
    finally:
        program.close()


def test_launch_at_startup_off_removes_the_autostart_entry(shared_program, shared_desktop):
    program, desktop = shared_program, shared_desktop
    started(program)
    entries = Path(desktop.env["XDG_CONFIG_HOME"]) / "autostart"
    boot_on = "return document.querySelector('[data-toggle=\"track:boot\"]').classList.contains('on')"
    if not dash(program, boot_on):
        dash(program, "document.querySelector('[data-toggle=\"track:boot\"]').click();")
        assert wait_for(lambda: dash(program, boot_on), what="launch at login on")
    assert wait_for(lambda: any(entries.glob("*.desktop")), what="autostart entry")
    dash(program, "document.querySelector('[data-toggle=\"track:boot\"]').click();")
    assert wait_for(lambda: not any(entries.glob("*.desktop")), what="entry removed")
    assert dash(program, boot_on) is False
    assert "boot" not in config(desktop)


def test_header_drags_the_window_and_window_buttons_do_not(shared_program, shared_desktop):
    program, desktop = shared_program, shared_desktop
    started(program)
    wait_for(lambda: visible(program), what="dashboard shown")
    wait_for(lambda: dash(program, "return document.getElementById('welcome').hidden"), timeout=5)
    win = dashboard_window(desktop, program)
    start = window_origin(desktop, win)
    x, y = screen_point(program, desktop, win, "#headTitle")
    desktop.run(["xdotool", "mousemove", str(x), str(y), "mousedown", "1"])
    for step in range(1, 11):
        desktop.run(["xdotool", "mousemove", str(x + 12 * step), str(y + 6 * step)])
        time.sleep(0.03)
    desktop.run(["xdotool", "mouseup", "1"])
    moved = wait_for(lambda: (lambda o: o if o != start else None)(window_origin(desktop, win)),
                     what="window moved")
    assert moved[0] > start[0] and moved[1] > start[1]

    x, y = screen_point(program, desktop, win, '[data-act="min"]')
    desktop.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])
    assert wait_for(lambda: "_NET_WM_STATE_HIDDEN" in desktop.run(["xprop", "-id", str(win), "_NET_WM_STATE"]).stdout,
                    what="minimized")
    assert window_origin(desktop, win) == moved
