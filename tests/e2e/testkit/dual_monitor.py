"""Two monitors side by side, as GTK sees them: Xorg with the dummy driver, outputs DUMMY0 and DUMMY1
of 1920x1080 each, DUMMY1 on the right. Xvfb cannot serve here: its --setmonitor monitors have no
output and GTK ignores them, and its one output can only shrink, taking the windows with it.

The server runs as whoever runs the tests, with a configuration file of its own (no input devices,
no console), and says its display number through -displayfd."""

import json
import os
import shutil
import subprocess
from pathlib import Path

from harness import ROOT, Desktop, Program, wait_for, window_ids

SHOTS = Path(os.environ.get("FERNSTROLL_SHOTS", ROOT / "build" / "e2e-shots"))

XORG = "/usr/lib/xorg/Xorg"
DRIVER = "/usr/lib/xorg/modules/drivers/dummy_drv.so"
WIDTH, HEIGHT = 1920, 1080
LEFT = (0, 0, WIDTH, HEIGHT)
RIGHT = (WIDTH, 0, WIDTH, HEIGHT)

CONFIG = f"""
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 192000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "{WIDTH}x{HEIGHT}" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual {2 * WIDTH} {HEIGHT}
  EndSubSection
EndSection
"""


def available():
    """Why the rig cannot run on this machine, or None when it can."""
    if not shutil.which(XORG):
        return f"{XORG} is missing (xserver-xorg-core)"
    if not os.path.exists(DRIVER):
        return "the dummy driver is missing (xserver-xorg-video-dummy)"
    return None


class DualMonitorDesktop(Desktop):
    """A Desktop (window manager, session bus, fresh HOME) on the two monitors."""

    def __init__(self, **kw):
        kw.pop("width", None)
        kw.pop("height", None)
        super().__init__(**kw)

    def start_server(self, width, height):
        config = self.root / "xorg.conf"
        config.write_text(CONFIG)
        (self.root / "xorg.conf.d").mkdir()
        display = self.server_display([
            XORG, "-config", str(config), "-configdir", str(self.root / "xorg.conf.d"),
            "-logfile", str(self.root / "xorg.log"), "-noreset", "-nolisten", "tcp", "-keeptty", "-novtswitch"])
        # The driver starts one output at a mode of its choosing; both are set before anything maps.
        self.xrandr("--fb", f"{2 * WIDTH}x{HEIGHT}", "--output", "DUMMY0", "--mode", f"{WIDTH}x{HEIGHT}",
                    "--pos", "0x0", display=display)
        self.plug(display)
        return display

    def xrandr(self, *args, display=None, check=True):
        env = dict(os.environ, DISPLAY=display or self.display)
        return subprocess.run(["xrandr", *args], env=env, capture_output=True, text=True, check=check)

    def monitors(self):
        """The outputs switched on, as (x, y, width, height), left to right."""
        out = self.xrandr("--listmonitors").stdout
        found = []
        for line in out.splitlines()[1:]:
            geometry = line.split()[2]  # 1920/508x1080/286+1920+0
            size, x, y = geometry.split("+")
            w, h = (int(part.split("/")[0]) for part in size.split("x"))
            found.append((int(x), int(y), w, h))
        return sorted(found)

    def unplug(self):
        """DUMMY1 goes away and the screen shrinks to the monitor left, as when a cable is pulled."""
        self.xrandr("--output", "DUMMY1", "--off", "--fb", f"{WIDTH}x{HEIGHT}")
        self.probe()

    def plug(self, display=None):
        """DUMMY1 comes (back) on the right of DUMMY0."""
        self.xrandr("--addmode", "DUMMY1", f"{WIDTH}x{HEIGHT}", display=display, check=False)  # once is enough
        self.xrandr("--fb", f"{2 * WIDTH}x{HEIGHT}", "--output", "DUMMY1", "--mode", f"{WIDTH}x{HEIGHT}",
                    "--pos", f"{WIDTH}x0", display=display)
        self.probe(display)

    def uncover_the_corner(self):
        """DUMMY0 goes below the left half and DUMMY1 stays right of it, above: the screen's top-left
        corner, where a window manager puts what it does not place, lies on neither monitor."""
        self.xrandr("--fb", f"{2 * WIDTH}x{2 * HEIGHT}", "--output", "DUMMY0", "--mode", f"{WIDTH}x{HEIGHT}",
                    "--pos", f"0x{HEIGHT}", "--output", "DUMMY1", "--mode", f"{WIDTH}x{HEIGHT}", "--pos", f"{WIDTH}x0")
        self.probe()

    def probe(self, display=None):
        """Asks the driver which outputs are connected. Until something does, the server goes on
        calling DUMMY1 disconnected after it was switched on, and GTK, which reads only the last
        answer, counts one monitor."""
        self.xrandr(display=display)


def window_rect(desktop, wid):
    """x, y, width and height of a window on the screen as the X server has them, and whether it shows."""
    out = desktop.run(["xwininfo", "-id", str(wid)]).stdout
    lines = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
    rect = tuple(int(lines[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
    return rect, "IsViewable" in out


def work_area(desktop):
    """The desktop's work area as the window manager says it (what its panels leave)."""
    out = desktop.run(["xprop", "-root", "_NET_WORKAREA"]).stdout
    if "=" not in out:
        return LEFT
    return tuple(int(v) for v in out.split("=")[1].replace(",", " ").split()[:4])


def wholly_within(rect, area):
    x, y, w, h = rect
    ax, ay, aw, ah = area
    return ax <= x and ay <= y and x + w <= ax + aw and y + h <= ay + ah


class TwoMonitorSession:
    """Two monitors, a window manager and the program, the pill saved on the right monitor."""

    def __init__(self, wm, pos=(3000, 300), env=None):
        self.wm = wm
        self.desk = DualMonitorDesktop(window_manager=wm)
        self.desk.data_dir.mkdir(parents=True, exist_ok=True)
        (self.desk.data_dir / "config.json").write_text(json.dumps({"pos": {"x": pos[0], "y": pos[1]}}))
        self.env = env
        self.start()

    def start(self):
        self.program = Program(self.desk, env=self.env)
        pid = self.program.pid()
        found = {}

        def both():
            for w in window_ids(self.desk, pid):
                depth32 = "Depth: 32" in self.desk.run(["xwininfo", "-id", str(w)]).stdout
                found["pill" if depth32 else "dash"] = w
            return len(found) == 2
        wait_for(both, timeout=15, what="the two windows")
        self.pill, self.dash = found["pill"], found["dash"]
        wait_for(lambda: self.shown(self.pill) and self.rect(self.pill)[2] < 284, timeout=15, what="the fitted pill")

    def close(self):
        self.program.close()
        self.desk.close()

    def rect(self, wid):
        return window_rect(self.desk, wid)[0]

    def shown(self, wid):
        return window_rect(self.desk, wid)[1]

    def js(self, label, body):
        answer = self.program.run_js(label, body)
        assert "ok" in answer, answer
        return answer["ok"]

    def saved_pos(self):
        return (self.desk.read_json("config.json") or {}).get("pos")

    def reachable(self, wid):
        """Wholly on the monitor left and no larger than what the window manager's panels leave."""
        area = work_area(self.desk)
        x, y, w, h = self.rect(wid)
        return self.shown(wid) and wholly_within((x, y, w, h), LEFT) and w <= area[2] and h <= area[3]

    def shot(self, name):
        SHOTS.mkdir(parents=True, exist_ok=True)
        return self.desk.screenshot(SHOTS / f"two-monitors-{self.wm}-{name}.png")
