"""A GNOME Wayland session, headless: Debian's mutter as the Wayland display server with Xwayland,
inside a session bus of its own, input given through Mutter's remote-desktop interface. The
program's windows are X11 ones through Xwayland; its idle time comes from Mutter's idle monitor,
which Xwayland's missing screen-saver extension cannot give."""

import glob
import json
import os
import pwd
import re
import shutil
import stat
import subprocess
import tempfile
import textwrap
import threading
import time
from pathlib import Path

import pytest

from harness import ROOT, Desktop, Program, wait_for, window_ids

gi = pytest.importorskip("gi")
from gi.repository import Gio, GLib  # noqa: E402

SHOTS = Path(os.environ.get("FERNSTROLL_SHOTS", ROOT / "build" / "e2e-shots"))
X11_UNIX = Path("/tmp/.X11-unix")

# A window of another program: X11 through Xwayland, or Wayland-native.
FRONT_WINDOW = textwrap.dedent("""
    import os
    import sys
    import gi
    gi.require_version("Gtk", "3.0")
    from gi.repository import GLib, Gtk
    if os.environ.get("FRONT_APP_ID"):
        GLib.set_prgname(os.environ["FRONT_APP_ID"])  # GTK's Wayland app id
    w = Gtk.Window(title=sys.argv[1])
    w.set_default_size(500, 400)
    if sys.argv[2:] == ["maximized"]:
        w.maximize()
    w.connect("destroy", Gtk.main_quit)
    w.show_all()
    w.present()
    Gtk.main()
""")


class CompositorDesktop(Desktop):
    """A desktop whose display server a subclass starts; the folders and environment are the usual."""

    @classmethod
    def started(cls):
        """The desktop, or nothing left running when it could not start."""
        d = cls.__new__(cls)
        d.procs, d.root = [], None
        try:
            d.__init__()
        except BaseException:
            if d.root:
                d.close()
            raise
        return d

    def _folders(self, prefix):
        self.root = Path(tempfile.mkdtemp(prefix=prefix))
        self.home = self.root / "home"
        self.runtime = self.root / "run"
        for p in (self.home, self.runtime):
            p.mkdir(mode=0o700)
        self.procs = []
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.home),
            "XDG_DATA_HOME": str(self.home / ".local" / "share"),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_RUNTIME_DIR": str(self.runtime),
            "LANG": "C.UTF-8",
            "FERN_UPDATE_HOST": "127.0.0.1:9",
        }

    def spawn(self, argv, **kw):
        kw.setdefault("stdout", subprocess.DEVNULL)
        kw.setdefault("stderr", subprocess.DEVNULL)
        # A session of its own, so that closing ends what it started too (dbus-run-session's bus).
        p = subprocess.Popen(argv, env=kw.pop("env", self.env), start_new_session=True, **kw)
        p.own_session = True
        self.procs.append(p)
        return p


class MutterDesktop(CompositorDesktop):
    """mutter --wayland --headless in its own dbus-run-session; X clients reach its Xwayland."""

    def __init__(self):
        if not shutil.which("mutter") or not shutil.which("Xwayland"):
            pytest.skip("mutter and Xwayland are not installed")
        # Xwayland refuses a socket folder that is not world-writable (an Xvfb started with a
        # strict umask leaves it so); 1777 is what the folder always should be.
        if X11_UNIX.exists() and not X11_UNIX.stat().st_mode & stat.S_IWOTH and os.geteuid() == 0:
            X11_UNIX.chmod(0o1777)
        self._folders("fernstroll-wayland-")
        self.input = self.bus = None
        self.wayland_display = "fern-wayland-0"
        address_file = self.root / "bus-address"
        self.log = self.root / "mutter.log"
        self.spawn(["dbus-run-session", "--", "sh", "-c",
                    f'echo "$DBUS_SESSION_BUS_ADDRESS" > {address_file}; exec mutter --wayland --headless '
                    f'--virtual-monitor 1920x1080 --wayland-display={self.wayland_display}'],
                   stdout=open(self.log, "w"), stderr=subprocess.STDOUT)
        number = wait_for(self._x_display, timeout=30, what="mutter's Xwayland display")
        auth = wait_for(lambda: glob.glob(str(self.runtime / ".mutter-Xwaylandauth.*")), what="Xwayland's auth file")
        self.env.update({
            "DBUS_SESSION_BUS_ADDRESS": address_file.read_text().strip(),
            "DISPLAY": f":{number}",
            "XAUTHORITY": auth[0],
            "WAYLAND_DISPLAY": self.wayland_display,
        })
        self.bus = Gio.DBusConnection.new_for_address_sync(
            self.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        wait_for(self._idle_monitor_answers, timeout=20, what="Mutter's idle monitor")
        self.input = RemoteInput(self.bus)
        wait_for(lambda: self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).returncode == 0,
                 what="Xwayland to take clients")

    def _x_display(self):
        m = re.search(r"Using public X11 display :(\d+)", self.log.read_text(errors="replace"))
        return m and m.group(1)

    def _idle_monitor_answers(self):
        try:
            return self.mutter_idle_ms() is not None
        except GLib.Error:
            return False

    def mutter_idle_ms(self):
        reply = self.bus.call_sync("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                                   "org.gnome.Mutter.IdleMonitor", "GetIdletime", None,
                                   GLib.VariantType.new("(t)"), Gio.DBusCallFlags.NONE, 2000, None)
        return reply.unpack()[0]

    def screencast(self, path):
        """One frame of the whole screen through Mutter's ScreenCast interface and PipeWire (rootless
        Xwayland has no image of its root window); None when PipeWire or GStreamer is missing."""
        if not all(shutil.which(t) for t in ("pipewire", "wireplumber", "gst-launch-1.0")):
            return None
        if not getattr(self, "pipewire", None):
            self.pipewire = self.spawn(["pipewire"])
            wait_for(lambda: (self.runtime / "pipewire-0").exists(), what="PipeWire")
            self.spawn(["wireplumber"])
        call = lambda obj, iface, method, args, reply: self.bus.call_sync(  # noqa: E731
            "org.gnome.Mutter.ScreenCast", obj, iface, method, args,
            GLib.VariantType.new(reply) if reply else None, Gio.DBusCallFlags.NONE, 5000, None)
        session = call("/org/gnome/Mutter/ScreenCast", "org.gnome.Mutter.ScreenCast", "CreateSession",
                       GLib.Variant("(a{sv})", ({},)), "(o)").unpack()[0]
        iface = "org.gnome.Mutter.ScreenCast.Session"
        stream = call(session, iface, "RecordArea", GLib.Variant("(iiiia{sv})", (0, 0, 1920, 1080, {})),
                      "(o)").unpack()[0]
        nodes = []
        sub = self.bus.signal_subscribe(None, "org.gnome.Mutter.ScreenCast.Stream", "PipeWireStreamAdded", stream,
                                        None, Gio.DBusSignalFlags.NONE, lambda *a: nodes.append(a[5].unpack()[0]))
        try:
            call(session, iface, "Start", None, None)
            context = GLib.MainContext.default()
            wait_for(lambda: (context.iteration(False), nodes)[1], what="the screencast stream")
            self.run(["gst-launch-1.0", "-q", "pipewiresrc", f"path={nodes[0]}", "num-buffers=3", "!",
                      "videoconvert", "!", "pngenc", "snapshot=true", "!", "filesink", f"location={path}"],
                     check=True, timeout=30)
        finally:
            self.bus.signal_unsubscribe(sub)
            call(session, iface, "Stop", None, None)
        return path

    def close(self):
        if self.input:
            self.input.close()
        if self.bus:
            self.bus.close_sync(None)
        super().close()


class RemoteInput:
    """One remote-desktop session, held by this process for the module: input only lasts while the
    connection that made the session does."""

    def __init__(self, bus):
        self.bus = bus
        path = self._call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession",
                          None, "(o)")[0]
        self.session = path
        self._session_call("Start")

    def _call(self, path, iface, method, args, reply=None):
        return self.bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, iface, method, args,
                                  GLib.VariantType.new(reply) if reply else None,
                                  Gio.DBusCallFlags.NONE, 5000, None).unpack()

    def _session_call(self, method, args=None):
        return self._call(self.session, "org.gnome.Mutter.RemoteDesktop.Session", method, args)

    def move(self, dx=3.0, dy=2.0):
        self._session_call("NotifyPointerMotionRelative", GLib.Variant("(dd)", (dx, dy)))

    def click_at(self, x, y):
        """A left click at a point of the screen, reached from the top-left corner, which the
        pointer cannot pass."""
        self.move(-100000.0, -100000.0)
        self.move(float(x), float(y))
        for pressed in (True, False):
            self._session_call("NotifyPointerButton", GLib.Variant("(ib)", (0x110, pressed)))  # BTN_LEFT

    def key(self, keysym=0xFFE1):  # Shift: types nothing into whatever has the focus
        self._session_call("NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, True)))
        self._session_call("NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, False)))

    def close(self):
        try:
            self._session_call("Stop")
        except GLib.Error:
            pass


class Activity:
    """Input every half second through the remote-desktop session, like a user at the machine."""

    def __init__(self, desk):
        self.desk = desk
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        sign = 1
        while not self.stop.is_set():
            self.desk.input.move(3.0 * sign, 0.0)
            sign = -sign
            self.stop.wait(0.5)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        if self.thread.is_alive():
            self.thread.join()


@pytest.fixture(scope="module")
def desk():
    d = MutterDesktop.started()
    yield d
    d.close()


def start_program(desk, config=None, env=None):
    data = desk.data_dir
    shutil.rmtree(data, ignore_errors=True)
    data.mkdir(parents=True)
    if config is not None:
        (data / "config.json").write_text(json.dumps(config))
    log = desk.root / "program.log"
    if log.exists():
        log.unlink()
    return Program(desk, env=env)


def idle_secs(program):
    answer = program.invoke("main", "get_idle_secs")
    assert "ok" in answer, answer
    return answer["ok"]


def test_idle_time_follows_mutters_idle_monitor(desk):
    program = start_program(desk, {"openDash": False})
    try:
        desk.input.move()
        # Without input both figures grow together ...
        mutter_ms = wait_for(lambda: (ms := desk.mutter_idle_ms()) >= 6000 and ms, timeout=20,
                             what="six seconds without input")
        ours = idle_secs(program)
        after_ms = desk.mutter_idle_ms()
        assert mutter_ms // 1000 <= ours <= after_ms // 1000 + 1, (mutter_ms, ours, after_ms)
        # ... and both drop at the next input: a pointer move, then a key.
        for give in (desk.input.move, desk.input.key):
            wait_for(lambda: idle_secs(program) >= 3, timeout=10, what="idle again")
            give()
            # The input reaches mutter through its own bus call, which a loaded machine answers late.
            wait_for(lambda: desk.mutter_idle_ms() < 1000, timeout=5, what="mutter seeing the input")
            assert idle_secs(program) <= 1
        assert "breaks cannot be detected" not in (desk.root / "program.log").read_text(errors="replace")
    finally:
        program.close()


def pill_life(program):
    return program.run_js("main", "return (await window.fs.getConfig()).life;")["ok"]


def test_a_break_is_detected_without_input_and_none_while_input_goes_on(desk):
    activity = Activity(desk).__enter__()
    program = start_program(desk, {"brkSec": 6, "openDash": False})
    try:
        # The time before the page's first poll may already have read as a break: count from here.
        wait_for(lambda: idle_secs(program) <= 1, what="input reaching the program")
        before = pill_life(program).get("breaks", 0)
        time.sleep(12)
        assert idle_secs(program) <= 1
        assert pill_life(program).get("breaks", 0) == before, "input went on: no break"
        activity.__exit__()
        time.sleep(8)
        assert idle_secs(program) >= 6
        desk.input.move()
        life = wait_for(lambda: (lf := pill_life(program)) and lf.get("breaks") == before + 1 and lf, timeout=10,
                        what="the break registered when input came back")
        assert life["offScreenSec"] >= 6
    finally:
        activity.__exit__()
        program.close()


def front_window(desk, title, backend, *args):
    script = desk.root / "front.py"
    script.write_text(FRONT_WINDOW)
    env = dict(desk.env, GDK_BACKEND=backend)
    return desk.spawn(["/usr/bin/python3", str(script), title, *args], env=env)


def test_programs_in_front_and_the_pill_on_top(desk):
    pos = {"x": 900, "y": 520}
    program = start_program(desk, {"openDash": False, "pos": pos})
    front = []
    try:
        pid = program.pid()
        pill = wait_for(lambda: next((w for w in window_ids(desk, pid)
                                      if "IsViewable" in desk.run(["xwininfo", "-id", str(w)]).stdout), None),
                        timeout=15, what="the pill window")
        # An X11 program in front is named through Xwayland.
        front.append(front_window(desk, "x11 front window", "x11"))
        name = wait_for(lambda: (a := program.invoke("main", "get_active_app").get("ok")) and a.startswith("python3") and a,
                        timeout=15, what="the X11 window in front")
        # A Wayland-native program in front: mutter tells no client which it is. Maximized, so that
        # it surely lies under the pill for the picture, and clicked far from the pill and the X11
        # window, since mutter may keep the focus, and the new window, behind the X11 one.
        front.append(front_window(desk, "wayland backdrop", "wayland", "maximized"))
        time.sleep(1.5)
        desk.input.click_at(1700, 900)
        wait_for(lambda: program.invoke("main", "get_active_app").get("ok") == "", timeout=15,
                 what="the Wayland window in front to read as no application")
        state = desk.run(["xprop", "-id", str(pill), "_NET_WM_STATE"]).stdout
        assert "_NET_WM_STATE_ABOVE" in state
        bounds = program.invoke("main", "get_bounds")["ok"]
        assert (round(bounds["x"]), round(bounds["y"])) == (pos["x"], pos["y"]), bounds
        # What the user sees: the pill drawn over the Wayland window.
        SHOTS.mkdir(parents=True, exist_ok=True)
        shot = wait_for(lambda: (p := desk.screencast(SHOTS / "wayland-mutter.png")) is None or
                        float(desk.run(["/usr/bin/convert", str(p), "-format", "%[fx:mean]", "info:"]).stdout) > 0.7
                        and p, timeout=20, what="the maximized window drawn")
        if shot is None:
            pytest.skip("PipeWire or GStreamer is missing: no picture of the screen")

        def mean(x, y, w, h):
            return float(desk.run(["/usr/bin/convert", str(shot), "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                                   "-format", "%[fx:mean]", "info:"], check=True).stdout)
        b = {k: round(v) for k, v in bounds.items()}
        # The capsule is drawn from the window's top-left corner: the left of it, up to the digits,
        # is mostly its dark card round the seedling, whether or not the window is cut to it.
        dark = 1 - float(desk.run(["/usr/bin/convert", str(shot), "-crop", f"40x30+{b['x']}+{b['y']}", "+repage",
                                   "-colorspace", "Gray", "-threshold", "30%", "-format", "%[fx:mean]", "info:"],
                                  check=True).stdout)
        assert dark > 0.6, f"the dark capsule is on top: {dark:.2f} of its left end is dark"
        assert mean(b["x"], b["y"] + b["h"] + 30, b["w"], 40) > 0.8, "the light Wayland window is behind it"
        print(f"front X11 program: {name}; pill image {shot}")
    finally:
        for p in front:
            p.terminate()
        program.close()


class SwayDesktop(CompositorDesktop):
    """sway's headless backend with Xwayland: a wlroots compositor whose idle time comes through the
    org_kde_kwin_idle protocol (Debian 12's sway 1.7 has no ext-idle-notify-v1). sway will not run
    as root, so then it runs as nobody and the program, as root, reaches its sockets."""

    def __init__(self):
        if not shutil.which("sway") or not shutil.which("Xwayland"):
            pytest.skip("sway and Xwayland are not installed")
        self._folders("fernstroll-sway-")
        as_user = []
        if os.geteuid() == 0:
            if not shutil.which("setpriv"):
                pytest.skip("sway refuses root and setpriv is missing")
            self.root.chmod(0o755)
            os.chown(self.runtime, 65534, 65534)
            as_user = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        self.as_user = as_user
        config = self.root / "sway.conf"
        display_file = self.runtime / "x-display"  # sway writes it: a folder of its user
        # Xwayland takes clients of sway's own user only; the program may run as another.
        config.write_text("xwayland enable\n"
                          f"exec sh -c 'xhost +si:localuser:{pwd.getpwuid(os.geteuid()).pw_name} >/dev/null; "
                          f"echo $DISPLAY > {display_file}'\n")
        config.chmod(0o644)
        sway_env = dict(self.env, HOME=str(self.root), WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                        WLR_RENDERER="pixman")
        private_tmp = []
        if as_user and not os.stat("/tmp").st_mode & stat.S_IXOTH:
            # Xwayland makes its sockets under /tmp, which this machine closes to sway's user: sway
            # gets a /tmp of its own, and the program still reaches Xwayland's abstract socket.
            private_tmp = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                           'mount -t tmpfs -o mode=1777 tmpfs /tmp && exec "$@"', "sh"]
        self.spawn([*private_tmp, *as_user, "sway", "-c", str(config)], env=sway_env)
        wayland = wait_for(lambda: next((p.name for p in self.runtime.glob("wayland-*") if not p.name.endswith(".lock")),
                                        None), timeout=20, what="sway's Wayland socket")
        self.ipc = wait_for(lambda: next(iter(self.runtime.glob("sway-ipc.*.sock")), None), what="sway's IPC socket")
        display = wait_for(lambda: display_file.exists() and display_file.read_text().strip(), timeout=20,
                           what="sway's Xwayland display")
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                f"--address=unix:path={self.root}/bus"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(bus)
        self.env.update({"WAYLAND_DISPLAY": wayland, "DISPLAY": display,
                         "DBUS_SESSION_BUS_ADDRESS": bus.stdout.readline().strip()})
        if as_user:
            # The runtime folder is sway's user's, so the program's single-instance guard falls
            # back to the temporary folder: one of this desktop's own, or a program another run
            # on this machine started there would take the launch.
            temp = self.root / "tmp"
            temp.mkdir(mode=0o700)
            self.env["TMPDIR"] = str(temp)

    def swaymsg(self, *args):
        return self.run([*self.as_user, "swaymsg", "-s", str(self.ipc), *args], check=True).stdout

    def move_pointer(self):
        self.swaymsg("seat", "seat0", "cursor", "move", "4", "3")

    def focused(self):
        """What sway says has the focus: a Wayland window's app id, an X11 window's class."""
        def walk(node):
            if node.get("focused"):
                return node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                if found := walk(child):
                    return found
            return None
        node = walk(json.loads(self.swaymsg("-t", "get_tree"))) or {}
        return node.get("app_id") or (node.get("window_properties") or {}).get("class")


@pytest.fixture(scope="module")
def sway():
    d = SwayDesktop.started()
    yield d
    d.close()


def test_idle_time_under_sway_comes_from_its_idle_protocol(sway):
    program = start_program(sway, {"openDash": False})
    try:
        sway.move_pointer()
        wait_for(lambda: idle_secs(program) <= 1, what="the input seen")
        wait_for(lambda: idle_secs(program) >= 4, timeout=15, what="idle time growing without input")
        sway.move_pointer()
        wait_for(lambda: idle_secs(program) <= 1, timeout=5, what="the input seen again")
        log = (sway.root / "program.log").read_text(errors="replace")
        assert "breaks cannot be detected" not in log
        assert "only through Xwayland" not in log, "the compositor's own protocol was used"
    finally:
        program.close()


def test_a_session_that_cannot_tell_idle_time_says_so_and_is_never_read_as_at_the_desk(desk):
    # Mutter's Xwayland alone: no screen-saver extension, and a bus without Mutter on it.
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                            f"--address=unix:path={desk.root}/other-bus"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        env = {"DBUS_SESSION_BUS_ADDRESS": bus.stdout.readline().strip(), "WAYLAND_DISPLAY": ""}
        shutil.rmtree(desk.data_dir, ignore_errors=True)
        program = Program(desk, env=env)
        try:
            with Activity(desk):
                wait_for(lambda: idle_secs(program) >= 3, timeout=15, what="idle time growing from the start")
            log = desk.root / "program.log"
            text = wait_for(lambda: "breaks cannot be detected in this session" in (t := log.read_text(errors="replace"))
                            and t, what="the line on stderr")
            assert text.count("breaks cannot be detected") == 1
        finally:
            program.close()
    finally:
        bus.terminate()
        bus.wait()


def test_programs_in_front_under_sway_follow_its_focus(sway):
    if not shutil.which("foot"):
        pytest.skip("foot is not installed")
    # A desktop entry for the GTK window's app id, in a data folder of the test's own; foot's own
    # entry is the system's.
    app_id = "com.fernstroll.TestFront"
    apps = sway.root / "data" / "applications"
    apps.mkdir(parents=True, exist_ok=True)
    (apps / f"{app_id}.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Front\nExec=/usr/bin/python3 %F\nIcon=foot\n")
    python = os.path.basename(os.path.realpath("/usr/bin/python3"))  # what its /proc/PID/exe shows
    program = start_program(sway, {"openDash": False}, env={"XDG_DATA_DIRS": f"{sway.root / 'data'}:/usr/share"})
    script = sway.root / "front.py"
    script.write_text(FRONT_WINDOW)
    front = [sway.spawn(["foot", "sleep", "600"]),
             sway.spawn(["/usr/bin/python3", str(script), "wayland front"],
                        env=dict(sway.env, GDK_BACKEND="wayland", FRONT_APP_ID=app_id)),
             sway.spawn(["/usr/bin/python3", str(script), "x11 front"], env=dict(sway.env, GDK_BACKEND="x11"))]
    try:
        # Each focused in turn, as sway names it: Wayland windows by app id, the X11 one by class.
        steps = [("[class=Front.py]", "Front.py", python),  # through Xwayland, as on X11
                 ("[app_id=foot]", "foot", "foot"),         # foot's entry: Exec=foot
                 (f"[app_id={app_id}]", app_id, python),    # its entry's Exec, the link followed
                 ("[class=Front.py]", "Front.py", python),
                 ("[app_id=foot]", "foot", "foot")]
        seen = []
        for criteria, focused, name in steps:
            wait_for(lambda: sway.run([*sway.as_user, "swaymsg", "-s", str(sway.ipc), f"{criteria} focus"]).returncode
                     == 0 and sway.focused() == focused, timeout=15, what=f"sway to focus {criteria}")
            wait_for(lambda: program.invoke("main", "get_active_app").get("ok") == name, timeout=5,
                     what=f"{name} named in front")
            seen.append((sway.focused(), name))
        print("sway focused -> get_active_app:", seen)
        # A Wayland-native window's icon is its desktop entry's.
        sway.swaymsg(f"[app_id={app_id}] focus")
        icon = wait_for(lambda: sway.focused() == app_id and program.invoke("main", "get_app_icon").get("ok"),
                        what="the entry's icon")
        assert icon["exe"] == python and icon["icon"].startswith("data:image/png;base64,"), icon
        # The window closing is followed: the next one sway focuses is named.
        sway.swaymsg(f"[app_id={app_id}] kill")
        wait_for(lambda: sway.focused() in ("foot", "Front.py"), what="another window focused")
        wait_for(lambda: program.invoke("main", "get_active_app").get("ok") ==
                 {"foot": "foot", "Front.py": python}[sway.focused()], timeout=5, what="the next window named")
    finally:
        for p in front:
            p.terminate()
        program.close()
