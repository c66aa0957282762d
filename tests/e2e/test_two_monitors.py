"""The windows stay where the user can reach them on two real monitors (Xorg's dummy driver) when
one of them goes away, under openbox, xfwm4 and fluxbox: a dashboard maximized on the monitor that
goes away and then restored, a dashboard at scale 2, and the pill, whose saved place follows where
the window manager puts it (IceWM too, which says nothing of it) and whose restored place is clamped
with the pill's own size; and a pill fluxbox will not move is not asked again and again.

Screenshots go to build/e2e-shots (or $FERNSTROLL_SHOTS)."""

import json
import subprocess
import threading
import time

import pytest

from harness import wait_for
from testkit.dual_monitor import HEIGHT, WIDTH, TwoMonitorSession as Session, available

WINDOW_MANAGERS = ["openbox", "xfwm4", "fluxbox"]

pytestmark = pytest.mark.skipif(available() is not None, reason=str(available()))


@pytest.fixture(params=WINDOW_MANAGERS)
def wm(request):
    return request.param


def test_a_dashboard_maximized_on_the_monitor_that_goes_away_is_reachable_when_restored(wm):
    s = Session(wm)
    try:
        s.js("dashboard", "await fernShell.invoke('show_self'); await fernShell.invoke('move_window', {x: 2200, y: 140});")
        wait_for(lambda: s.shown(s.dash) and s.rect(s.dash)[:2] == (2200, 140), what="the dashboard on the right")
        assert s.rect(s.pill)[:2] == (3000, 300)
        s.js("dashboard", "await fernShell.invoke('win_toggle_maximize');")
        wait_for(lambda: s.rect(s.dash)[0] == 1920 and s.rect(s.dash)[2] >= 1900, what="maximized on the right")
        time.sleep(0.6)  # the pill's saved place settles first

        s.desk.unplug()
        # The window managers fit the maximized window to the monitor left, and move the pill or not.
        wait_for(lambda: s.reachable(s.dash) and s.reachable(s.pill), timeout=2.0, what="both on the monitor left")
        pill = s.rect(s.pill)
        # The saved place is where the pill is, whoever moved it there.
        wait_for(lambda: s.saved_pos() == {"x": pill[0], "y": pill[1]}, what="the pill's new place saved")

        s.js("dashboard", "await fernShell.invoke('win_toggle_maximize');")
        restored = time.monotonic()
        # Restored where it was before the maximize, on no monitor at all, then brought back.
        wait_for(lambda: s.reachable(s.dash) and s.rect(s.dash)[2] == 1200, timeout=1.5, what="the restored dashboard reachable")
        assert time.monotonic() - restored < 1.5
        assert s.rect(s.dash)[2:] == (1200, 800)
        s.shot("restored")
    finally:
        s.close()


def test_a_dashboard_at_scale_2_fits_the_monitor_left(wm):
    s = Session(wm, pos=(1500, 150), env={"GDK_SCALE": "2"})
    try:
        s.js("dashboard", "await fernShell.invoke('show_self');")
        # 1200 x 800 logical is 2400 x 1600 pixels: never larger than a monitor's work area.
        wait_for(lambda: s.shown(s.dash) and s.reachable(s.dash), timeout=2.0, what="the dashboard fitted at start")
        s.js("dashboard", "await fernShell.invoke('move_window', {x: 1000, y: 0});")
        wait_for(lambda: s.rect(s.dash)[0] >= 1920, what="the dashboard on the right")

        s.desk.unplug()
        gone = time.monotonic()
        wait_for(lambda: s.reachable(s.dash) and s.reachable(s.pill), timeout=2.0, what="both fitted on the monitor left")
        assert time.monotonic() - gone < 2.0
        # Its own buttons are on screen: the close button is inside the monitor.
        close = s.js("dashboard", "const r = document.querySelector('[data-act=\"close\"]').getBoundingClientRect();"
                                  "return [r.right * 0.9, r.bottom * 0.9];")
        x, y, w, h = s.rect(s.dash)
        assert x + close[0] * 2 <= 1920 and y + close[1] * 2 <= 1080, (s.rect(s.dash), close)
        time.sleep(1.5)  # the welcome splash fades
        s.shot("scale-2")
    finally:
        s.close()


def test_the_saved_place_follows_a_pill_the_window_manager_moved_without_a_word():
    # IceWM moves the windows of a monitor that went away and sends them no ConfigureNotify.
    s = Session("icewm")
    try:
        time.sleep(0.6)
        assert s.saved_pos() == {"x": 3000, "y": 300}
        s.desk.unplug()
        wait_for(lambda: s.reachable(s.pill), timeout=2.0, what="the pill on the monitor left")
        pill = s.rect(s.pill)
        wait_for(lambda: s.saved_pos() == {"x": pill[0], "y": pill[1]}, what="the place IceWM gave it saved")
    finally:
        s.close()


def test_a_saved_place_on_a_monitor_gone_restores_the_pill_at_the_edge_with_its_own_size():
    s = Session("openbox")
    try:
        s.desk.unplug()
        wait_for(lambda: s.reachable(s.pill), timeout=2.0, what="the pill on the monitor left")
        s.program.close()
        # As a file from a session with the second monitor would have it.
        (s.desk.data_dir / "config.json").write_text(json.dumps({"pos": {"x": 3000, "y": 300}}))
        s.start()
        wait_for(lambda: s.rect(s.pill) == (1800, 300, 120, 80), what="the pill at the right edge")
    finally:
        s.close()


def test_a_pill_fluxbox_will_not_move_is_not_moved_again_and_again():
    # Once the monitors have changed, fluxbox 1.3.5 no longer frames a newly shown window of a
    # transparent visual: the pill shows at the screen's top-left corner, and fluxbox answers each
    # move of it with a configure event of the place it keeps.
    s = Session("fluxbox", pos=(500, 300))
    try:
        s.desk.unplug()
        s.desk.plug()
        s.js("main", "await fernShell.invoke('hide_window');")
        wait_for(lambda: not s.shown(s.pill), what="the pill hidden")
        s.js("main", "await fernShell.invoke('show_window');")
        wait_for(lambda: s.shown(s.pill), what="the pill shown again")
        time.sleep(1.5)  # the program's putting it back after the map has ended
        if s.rect(s.pill)[:2] != (0, 0):
            pytest.skip(f"fluxbox framed the pill and placed it at {s.rect(s.pill)[:2]}: nothing to refuse")

        xev = subprocess.Popen(["xev", "-id", str(s.pill), "-event", "structure"], env=s.desk.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        s.desk.procs.append(xev)
        seen = []
        threading.Thread(target=lambda: [seen.append(line) for line in xev.stdout], daemon=True).start()
        time.sleep(0.5)  # xev has asked for the pill's events (it prints nothing until one comes)
        s.desk.uncover_the_corner()
        wait_for(lambda: (0, 0, WIDTH, HEIGHT) not in s.desk.monitors(), what="no monitor at the corner")
        time.sleep(6.0)
        xev.terminate()
        # A try when the monitors changed and its answers; refused moves asked again ran at about
        # three a second, 18 or so in this time.
        configured = [line for line in seen if line.startswith("ConfigureNotify")]
        assert len(configured) <= 6, f"{len(configured)} configure events in 6 s"
        assert s.rect(s.pill)[:2] == (0, 0)  # where fluxbox keeps it
        s.shot("fluxbox-refused")
    finally:
        s.close()
