"""Starts the real program for end-to-end tests: a private X server with a window manager, a
session bus, fresh HOME and XDG folders, and (for page access) WebKitWebDriver."""

import contextlib
import functools
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BINARY = Path(os.environ.get("FERNSTROLL_BINARY", ROOT / "build" / "fernstroll"))
# Built by scripts/test.sh with FERN_UPDATE_ENV_OVERRIDE: takes the update server and key from
# FERN_UPDATE_HOST and FERN_UPDATE_PUBKEY, which the program users run never reads.
UPDATE_TEST_BINARY = Path(os.environ.get("FERNSTROLL_UPDATE_TEST_BINARY",
                                         ROOT / "build-update-test" / "fernstroll"))
DATA_FOLDER = "com.fernstroll.app"


def program_version():
    """The version the build stamps into the manifest: the project's version in CMakeLists.txt."""
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(fernstroll VERSION (\S+)", text).group(1)


def newer_version(version):
    """The next patch release after `version`."""
    major, minor, patch = version.split(".")
    return f"{major}.{minor}.{int(patch) + 1}"


@functools.cache
def pill_keys():
    """The keys every pill write of the settings document holds, from the pages' settings table."""
    script = ("import('./pages/shared/config-keys.js')"
              ".then((m) => console.log(JSON.stringify(Object.keys(m.pillDefaults('x')))))")
    out = subprocess.run(["node", "--input-type=module", "-e", script], cwd=ROOT, capture_output=True,
                         text=True, check=True)
    return frozenset(json.loads(out.stdout))


def wait_for(predicate, timeout=10.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# How each window manager a desktop can run is started.
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    # xfwm4 composites by itself unless told not to: a desktop gets a compositor only when asked.
    "xfwm4": ["xfwm4", "--compositor=off"],
    "fluxbox": ["fluxbox"],
    "icewm": ["icewm"],
}


class Desktop:
    """An Xvfb display with a window manager (openbox unless `window_manager` names one of
    WINDOW_MANAGERS; none when False), optionally the xcompmgr compositor, and a session bus."""

    def __init__(self, width=1920, height=1080, compositor=False, window_manager=True):
        self.root = Path(tempfile.mkdtemp(prefix="fernstroll-e2e-"))
        self.home = self.root / "home"
        self.runtime = self.root / "run"
        for p in (self.home, self.runtime):
            p.mkdir(mode=0o700)
        self.procs = []
        self.display = self.start_server(width, height)
        bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1",
             f"--address=unix:path={self.runtime}/bus"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.bus_address = bus.stdout.readline().strip()
        self.procs.append(bus)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.home),
            "DISPLAY": self.display,
            "XDG_DATA_HOME": str(self.home / ".local" / "share"),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_RUNTIME_DIR": str(self.runtime),
            "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
            "LANG": "C.UTF-8",
            # The start-up update check stays on this machine: its HTTPS request goes to a proxy on
            # a closed local port, which refuses it at once. Update tests run a build of their own
            # pointed at their own server (UPDATE_TEST_BINARY).
            "https_proxy": "http://127.0.0.1:9",
        }
        for key in ("SSL_CERT_FILE",):
            if key in os.environ:
                self.env[key] = os.environ[key]
        if window_manager:
            self.spawn(WINDOW_MANAGERS["openbox" if window_manager is True else window_manager])
            try:
                wait_for(self._has_wm, timeout=30, what="window manager")  # slow to start on a loaded machine
            except AssertionError:
                self.close()  # no display left running behind a desktop that never came up
                raise
        self.compositor = self.spawn(["xcompmgr", "-n"]) if compositor else None

    def start_server(self, width, height):
        """Starts the X server of one screen that size; answers its display name."""
        return self.server_display(["Xvfb", "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"])

    def server_display(self, argv):
        """Starts an X server that writes its display number to the descriptor after -displayfd."""
        read_fd, write_fd = os.pipe()
        server = subprocess.Popen([argv[0], "-displayfd", str(write_fd), *argv[1:]], pass_fds=(write_fd,),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self.procs.append(server)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            raise AssertionError(f"{argv[0]} did not start")
        return f":{number}"

    def _has_wm(self):
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                             capture_output=True, text=True)
        return "window id" in out.stdout

    def spawn(self, argv, **kw):
        p = subprocess.Popen(argv, env=kw.pop("env", self.env), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, **kw)
        self.procs.append(p)
        return p

    def run(self, argv, **kw):
        # The desktop's own tools answer within moments; one that does not (a wedged X server)
        # fails its test here instead of holding it.
        kw.setdefault("timeout", 60)
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, **kw)

    @property
    def data_dir(self):
        return Path(self.env["XDG_DATA_HOME"]) / DATA_FOLDER

    def read_json(self, name):
        path = self.data_dir / name
        return json.loads(path.read_text()) if path.exists() else None

    def screenshot(self, path):
        self.run(["import", "-window", "root", str(path)], check=True)
        return path

    def close(self):
        for p in reversed(self.procs):
            end_process(p)
        # The accessibility bus the toolkit starts for this session outlives it otherwise.
        subprocess.run(["pkill", "-f", str(self.runtime)], capture_output=True)
        if self.program_output():
            print("--- program log ---\n" + self.program_output())
        shutil.rmtree(self.root, ignore_errors=True)

    def program_output(self, limit=4000):
        """The end of program.log: what the program wrote (and WebKitWebDriver, which started it)."""
        log = self.root / "program.log"
        return log.read_text(errors="replace")[-limit:] if log.exists() else ""


# The longest the driver may take to answer a command. A session waits for the program to reach
# the driver, which it never does when the program ends first (a hand-off to another copy, a failed
# start), and the driver then never answers; other commands answer within the script time-out.
DRIVER_ANSWER_LIMIT = 60


@functools.cache
def driver_connection_type():
    """Selenium's connection to the driver with DRIVER_ANSWER_LIMIT on every answer (its own default
    waits for ever); a type of its own, since selenium keeps the limit on the type."""
    from selenium.webdriver.remote.remote_connection import RemoteConnection

    connection = type("LimitedConnection", (RemoteConnection,), {})
    connection.set_timeout(DRIVER_ANSWER_LIMIT)
    return connection


class Program:
    """The program driven through WebKitWebDriver; pages are addressed by window label."""

    def __init__(self, desktop, args=(), env=None, binary=None):
        from selenium import webdriver
        from selenium.webdriver.common.options import ArgOptions

        self.desktop = desktop
        self.port = free_port()
        driver_env = dict(desktop.env, **(env or {}))
        # The program the driver starts writes to the driver's stderr: this log holds both.
        self.driver_proc = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self.port}"], env=driver_env,
            stdout=subprocess.DEVNULL, stderr=open(desktop.root / "program.log", "w"))
        try:
            wait_for(self._driver_up, what="WebKitWebDriver")
            options = ArgOptions()
            options.set_capability("browserName", "Fernstroll")
            options.set_capability("webkitgtk:browserOptions",
                                   {"binary": str(binary or BINARY), "args": ["--automation", *args]})
            connection = driver_connection_type()(f"http://127.0.0.1:{self.port}", keep_alive=True)
            try:
                self.driver = webdriver.Remote(command_executor=connection, options=options)
            except Exception as e:
                raise AssertionError(f"no WebDriver session with the program ({type(e).__name__}: {e}); "
                                     f"what the program and the driver wrote:\n"
                                     f"{desktop.program_output() or '(nothing)'}") from None
            self.driver.set_script_timeout(20)
            self.handles = {}
            wait_for(self._find_windows, timeout=20, what="both pages")
        except BaseException:
            self.close()
            raise

    def _driver_up(self):
        with contextlib.suppress(OSError), socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
            return True
        return False

    def _find_windows(self):
        for handle in self.driver.window_handles:
            self.driver.switch_to.window(handle)
            with contextlib.suppress(Exception):
                label = self.driver.execute_script(
                    "return document.readyState === 'complete' && window.fernShell ? fernShell.label : null")
                if label:
                    self.handles[label] = handle
        return {"main", "dashboard"} <= set(self.handles)

    def page(self, label):
        self.driver.switch_to.window(self.handles[label])
        return self.driver

    def run_js(self, label, body, *args):
        """Runs an async function body in a page; `done(value)` is not needed: return a value or a Promise."""
        script = ("const done = arguments[arguments.length - 1];"
                  f"Promise.resolve().then(async () => {{ {body} }})"
                  ".then(v => done({ok: v === undefined ? null : v}), e => done({err: String(e)}));")
        return self.page(label).execute_async_script(script, *args)

    def invoke(self, label, cmd, args=None):
        return self.run_js(label, "return await fernShell.invoke(arguments[0], arguments[1]);", cmd, args or {})

    def pid(self):
        # The driver's child: other programs of the same build (another test, a benchmark) may run.
        out = subprocess.run(["pgrep", "-P", str(self.driver_proc.pid), "-x", BINARY.name[:15]],
                             capture_output=True, text=True)
        return int(out.stdout.split()[0]) if out.stdout.strip() else None

    def close(self):
        if hasattr(self, "driver"):
            with contextlib.suppress(Exception):
                self.driver.quit()
        else:
            # A program that never reached the driver is not the driver's to end.
            with contextlib.suppress(TypeError, OSError):
                os.kill(self.pid(), signal.SIGKILL)
        if self.driver_proc.poll() is None:
            self.driver_proc.send_signal(signal.SIGTERM)
            try:
                self.driver_proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.driver_proc.kill()
                self.driver_proc.wait()


def end_process(p, grace=5):
    """Ends a process the tests started; one started in a session of its own (marked `own_session`)
    with all it started there: a bus that dbus-run-session runs and the helpers started through it,
    which outlive their parent otherwise."""
    if getattr(p, "own_session", False):
        def signal_all(sig):
            with contextlib.suppress(ProcessLookupError):
                os.killpg(p.pid, sig)
    else:
        def signal_all(sig):
            if p.poll() is None:
                p.send_signal(sig)
    signal_all(signal.SIGTERM)
    try:
        p.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        pass
    signal_all(signal.SIGKILL)
    p.wait()


def ended(pid):
    """Whether the process is gone or a zombie; it may be reaped between any two reads."""
    try:
        return Path(f"/proc/{pid}/stat").read_text().split(")")[-1].split()[0] == "Z"
    except OSError:
        return True


def program_pids(desktop, binary=BINARY):
    """Processes of this build (or of the copy at `binary`) running on `desktop` (other desktops may
    run the same build)."""
    out = subprocess.run(["pgrep", "-f", f"^{binary}"], capture_output=True, text=True)
    mine = []
    for pid in out.stdout.split():
        with contextlib.suppress(OSError):
            env = Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
            if f"DISPLAY={desktop.display}".encode() in env:
                mine.append(int(pid))
    return mine


def shape_extents(desktop, window_id):
    """The extents of a window's own shape, as WxH+X+Y; None for an unshaped window."""
    out = desktop.run(["xwininfo", "-shape", "-id", str(window_id)]).stdout
    return out.split("Window shape extents:")[1].split()[0] if "Window shape extents:" in out else None


@functools.cache
def pill_always_cut():
    """Whether the pill's window is cut to its drawing on a composited screen too, as the program
    does with WebKitGTK 2.52 and later (their see-through views keep at each frame only what it
    redrew, so the pill's view is opaque there)."""
    version = subprocess.run(["pkg-config", "--modversion", "webkit2gtk-4.1"], capture_output=True, text=True,
                             check=True).stdout.strip()
    return tuple(int(v) for v in version.split(".")[:2]) >= (2, 52)


def window_ids(desktop, pid):
    out = desktop.run(["xdotool", "search", "--all", "--pid", str(pid), "--name", "Fernstroll"])
    return [int(w) for w in out.stdout.split()]


def dashboard_shown(desktop, pid):
    """Whether the process's dashboard (the 1200x800 window) is on screen."""
    out = desktop.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "Fernstroll"])
    return any("1200x800" in desktop.run(["xdotool", "getwindowgeometry", w]).stdout for w in out.stdout.split())


def is_mapped(desktop, window_id):
    out = desktop.run(["xwininfo", "-id", str(window_id)])
    return "IsViewable" in out.stdout


def record_events(program, label, *names):
    """Starts recording the named events in a page."""
    program.run_js(label, """
        window.__heard = [];
        for (const name of arguments[0])
          await fernShell.listen(name, (e) => window.__heard.push([e.event, e.payload]));
    """, list(names))


def heard(program, label):
    return program.run_js(label, "return window.__heard;")["ok"]
