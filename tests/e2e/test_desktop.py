"""Desktop integration of the real program on X11: idle time, the program in front and its icon,
the tray item with its menu and quit, launch at login, and the two global hotkeys."""

import base64
import json
import os
import shutil
import struct
import subprocess
import sys
import time
import zlib
from pathlib import Path

import pytest

from harness import BINARY, Desktop, Program, ended, heard, record_events, wait_for
from testkit.tray_host import TrayHost

HERE = Path(__file__).resolve().parent
PYTHON = "/usr/bin/python3"
PYTHON_NAME = os.path.basename(os.path.realpath(PYTHON))
ENTRY = Path(".config") / "autostart" / "com.fernstroll.app.desktop"

# A plain Xlib client: either a window with the given _NET_WM_PID and _NET_WM_ICON, or a holder
# of a Ctrl+Alt key grab on the root window.
X_CLIENT = r"""
import ctypes, json, os, sys, time
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 4 + [ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XStringToKeysym.restype = ctypes.c_ulong
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
root = x.XDefaultRootWindow(d)
want = json.loads(sys.stdin.readline())
if "grab" in want:
    code = x.XKeysymToKeycode(d, x.XStringToKeysym(want["grab"].encode()))
    x.XGrabKey(d, code, 4 | 8, root, 0, 1, 1)  # ControlMask | Mod1Mask
else:
    w = x.XCreateSimpleWindow(d, root, 50, 50, 300, 200, 0, 0, 0xffffff)
    def cardinals(name, values):
        arr = (ctypes.c_long * len(values))(*values)
        x.XChangeProperty(d, w, x.XInternAtom(d, name.encode(), 0), 6, 32, 0, arr, len(values))
    cardinals("_NET_WM_PID", [want.get("pid") or os.getpid()])
    if want.get("icon") is not None:
        cardinals("_NET_WM_ICON", want["icon"])
    if want.get("wm_class"):
        text = "\0".join(want["wm_class"]).encode() + b"\0"
        x.XChangeProperty(d, w, 67, 31, 8, 0, text, len(text))  # WM_CLASS, STRING
    x.XMapWindow(d, w)
    if want.get("activate"):
        # Without a window manager the client names itself the active window.
        arr = (ctypes.c_long * 1)(w)
        x.XChangeProperty(d, root, x.XInternAtom(d, b"_NET_ACTIVE_WINDOW", 0), 33, 32, 0, arr, 1)
    if want.get("manager"):
        # The client plays the window manager, whose check window is another of its own.
        check = (ctypes.c_long * 1)(x.XCreateSimpleWindow(d, root, -100, -100, 1, 1, 0, 0, 0))
        x.XChangeProperty(d, root, x.XInternAtom(d, b"_NET_SUPPORTING_WM_CHECK", 0), 33, 32, 0, check, 1)
x.XSync(d, 0)
print("ready", flush=True)
time.sleep(600)
"""


def x_client(desktop, want):
    p = subprocess.Popen([PYTHON, "-c", X_CLIENT], env=desktop.env, stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, text=True)
    desktop.procs.append(p)
    p.stdin.write(json.dumps(want) + "\n")
    p.stdin.close()
    assert p.stdout.readline().strip() == "ready"
    return p


def icon_entry(size, argb):
    return [size, size] + [argb] * (size * size)


def decode_png(data):
    """Our encoder's PNGs only: 8-bit RGBA, rows filtered with None or Sub."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    chunks, at = [], 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunks.append((kind, data[at + 8:at + 8 + length]))
        at += 12 + length
    assert [k for k, _ in chunks] == [b"IHDR", b"IDAT", b"IEND"]
    width, height, depth, colour = struct.unpack(">IIBB", chunks[0][1][:10])
    assert (depth, colour) == (8, 6)
    raw, stride, rows = zlib.decompress(chunks[1][1]), width * 4, []
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        assert kind in (0, 1)
        if kind == 1:
            for i in range(4, stride):
                line[i] = (line[i] + line[i - 4]) & 0xFF
        rows.append(bytes(line))
    return width, height, rows


def pill_visible(program):
    return program.run_js("main", "return await fernShell.shell('window.is_visible')")["ok"]


def exec_argv(entry_text):
    """The Exec line as a session manager reads it: key-file unescape, then shell-style quoting."""
    line = next(l for l in entry_text.splitlines() if l.startswith("Exec="))[len("Exec="):]
    escapes = {"\\": "\\", "s": " ", "n": "\n", "t": "\t", "r": "\r"}
    value, i = "", 0
    while i < len(line):
        if line[i] == "\\" and i + 1 < len(line) and line[i + 1] in escapes:
            value += escapes[line[i + 1]]
            i += 2
        else:
            value += line[i]
            i += 1
    # Desktop Entry quoting: inside double quotes a backslash escapes " ` $ and itself.
    args, word, quoted, i = [], None, False, 0
    while i < len(value):
        c = value[i]
        if quoted and c == "\\" and i + 1 < len(value) and value[i + 1] in '"`$\\':
            word, i = (word or "") + value[i + 1], i + 2
            continue
        if c == '"':
            quoted, word = not quoted, word or ""
        elif c == " " and not quoted:
            if word is not None:
                args.append(word)
            word = None
        else:
            word = (word or "") + c
        i += 1
    if word is not None:
        args.append(word)
    return [a.replace("%%", "%") for a in args]


def test_idle_time_resets_on_input_and_then_grows(program, desktop):
    desktop.run(["xdotool", "mousemove", "300", "300"], check=True)
    first = program.invoke("main", "get_idle_secs")["ok"]
    assert isinstance(first, int) and first <= 1
    time.sleep(2.2)
    later = program.invoke("main", "get_idle_secs")["ok"]
    assert later >= 2
    desktop.run(["xdotool", "mousemove", "310", "320"], check=True)
    assert program.invoke("main", "get_idle_secs")["ok"] <= 1


@pytest.fixture(scope="module")
def front_desktop():
    # The probe tests share it: each opens a window of its own, which the window manager puts in front.
    d = Desktop()
    yield d
    d.close()


@pytest.fixture(scope="module")
def minimized_program(front_desktop):
    # Started as at login: the dashboard stays hidden, so it never takes the front from the test window.
    p = Program(front_desktop, args=["--minimized"])
    yield p
    p.close()


def test_active_app_names_the_program_in_front_and_its_icon(minimized_program, front_desktop):
    desktop = front_desktop
    program = minimized_program
    # 16 and 64 px around the wanted 32 px entry; each a solid colour so the pick shows.
    icon = icon_entry(16, 0xFF0000FF) + icon_entry(32, 0x8011AA22) + icon_entry(64, 0xFFFFFFFF)
    x_client(desktop, {"icon": icon})
    assert wait_for(lambda: program.invoke("main", "get_active_app")["ok"] == PYTHON_NAME, what="window in front")
    desktop.run(["xdotool", "mousemove", "300", "300"], check=True)
    assert 0 <= program.invoke("main", "get_idle_secs")["ok"] <= 1

    answer = program.invoke("main", "get_app_icon")["ok"]
    assert answer["exe"] == PYTHON_NAME
    prefix = "data:image/png;base64,"
    assert answer["icon"].startswith(prefix)
    width, height, rows = decode_png(base64.b64decode(answer["icon"][len(prefix):], validate=True))
    assert (width, height) == (32, 32)
    assert rows[0][:4] == bytes([0x11, 0xAA, 0x22, 0x80]) and len(set(rows)) == 1
    assert program.invoke("main", "get_app_icon")["ok"] == answer  # same program, same text


def test_icon_without_alpha_comes_out_opaque(minimized_program, front_desktop):
    desktop = front_desktop
    program = minimized_program
    x_client(desktop, {"icon": icon_entry(32, 0x00336699)})

    def own_icon_rows():
        # The module's earlier window is the same program: wait until this one is in front with its icon.
        answer = program.invoke("main", "get_app_icon")["ok"]
        if not answer or not answer.get("icon"):
            return None
        _, _, rows = decode_png(base64.b64decode(answer["icon"].split(",", 1)[1]))
        return rows if rows[5][:3] == bytes([0x33, 0x66, 0x99]) else None
    rows = wait_for(own_icon_rows, what="the new window's icon")
    assert rows[5][:4] == bytes([0x33, 0x66, 0x99, 0xFF])


def test_a_program_that_sets_no_pid_is_found_through_the_x_server(minimized_program, front_desktop):
    desktop = front_desktop
    # xmessage (Xt) names no _NET_WM_PID; openbox makes its window the active one.
    desktop.spawn(["xmessage", "-geometry", "+200+200", "in front"])
    assert wait_for(lambda: minimized_program.invoke("main", "get_active_app")["ok"] == "xmessage",
                    what="xmessage in front")


@pytest.fixture(scope="module")
def bare_desktop():
    # openbox puts an icon of its own on windows whose _NET_WM_ICON it cannot use, so the broken
    # properties are tried without a window manager; the test client sets the active window. One
    # desktop and program serve every probe case: each case puts its own window in front.
    d = Desktop(window_manager=False)
    yield d
    d.close()


@pytest.fixture(scope="module")
def bare_program(bare_desktop):
    p = Program(bare_desktop)
    yield p
    p.close()


@pytest.mark.parametrize("case", [
    {"name": "size larger than the data", "icon": [64, 64, 1, 2, 3], "app": True},
    {"name": "zero width", "icon": [0, 32, 1, 2, 3], "app": True},
    {"name": "a lone size", "icon": [32], "app": True},
    {"name": "only an oversized image", "icon": icon_entry(513, 0xFF00FF00), "app": True},
    {"name": "no icon and no desktop entry", "icon": None, "app": True},
    {"name": "its process already ended", "icon": icon_entry(32, 0xFF00FF00), "app": False},
], ids=lambda c: c["name"])
def test_probes_answer_neutrally_for_bad_windows(bare_program, bare_desktop, case):
    want = {"icon": case["icon"], "activate": True}
    if not case["app"]:
        gone = subprocess.Popen(["true"])
        gone.wait()
        want["pid"] = gone.pid
    x_client(bare_desktop, want)
    assert bare_program.invoke("main", "get_active_app") == {"ok": PYTHON_NAME if case["app"] else ""}
    assert bare_program.invoke("main", "get_app_icon") == {"ok": None}


def test_window_without_icon_falls_back_to_its_desktop_entry(bare_program, bare_desktop):
    apps = Path(bare_desktop.env["XDG_DATA_HOME"]) / "applications"
    apps.mkdir(parents=True)
    icon = BINARY.parent / "native" / "platform" / "icons" / "48" / "com.fernstroll.app.png"
    (apps / "fernprobe.desktop").write_text(
        f"[Desktop Entry]\nType=Application\nName=Probe\nExec=true\nIcon={icon}\n")
    x_client(bare_desktop, {"icon": None, "activate": True, "wm_class": ["fernprobe", "Fernprobe"]})
    answer = bare_program.invoke("main", "get_app_icon")["ok"]
    assert answer["exe"] == PYTHON_NAME
    width, height, _ = decode_png(base64.b64decode(answer["icon"].split(",", 1)[1]))
    assert (width, height) == (32, 32)


def test_a_window_of_the_window_manager_itself_in_front_is_no_application(bare_program, bare_desktop):
    # As mutter 48 names a window of its own while a Wayland program has the focus.
    manager = x_client(bare_desktop, {"icon": icon_entry(32, 0xFF112233), "activate": True, "manager": True})
    try:
        assert bare_program.invoke("main", "get_active_app") == {"ok": ""}
        assert bare_program.invoke("main", "get_app_icon") == {"ok": None}
        # Another program's window in front is named as ever.
        x_client(bare_desktop, {"icon": None, "activate": True})
        assert bare_program.invoke("main", "get_active_app") == {"ok": PYTHON_NAME}
    finally:
        manager.kill()
        manager.wait()
        bare_desktop.run(["xprop", "-root", "-remove", "_NET_SUPPORTING_WM_CHECK"])


def test_probes_survive_the_window_in_front_going_away(bare_program, bare_desktop):
    window = x_client(bare_desktop, {"icon": icon_entry(32, 0xFF112233), "activate": True})
    assert bare_program.invoke("main", "get_active_app") == {"ok": PYTHON_NAME}
    window.kill()
    window.wait()
    # The root still names the destroyed window.
    wait_for(lambda: bare_program.invoke("main", "get_active_app") == {"ok": ""}, what="neutral answer")
    assert bare_program.invoke("main", "get_app_icon") == {"ok": None}
    assert isinstance(bare_program.invoke("main", "get_idle_secs")["ok"], int)


def test_tray_item_shows_its_menu_and_acts(desktop):
    host = TrayHost(desktop)
    program = Program(desktop, args=["--minimized"])
    try:
        host.wait_registered()
        item = host.ask("describe")
        assert item["tooltip"] == "Fernstroll \u2014 go outside"
        assert item["menu"] == ["Open Fernstroll", "Show / hide pill (persistence)", "Quit Fernstroll"]
        assert item["icon"] == [[32, 32, 4096]]

        record_events(program, "main", "persist-toggle", "go-tab")
        assert host.ask("activate") == {"ok": True}
        wait_for(lambda: heard(program, "main") == [["persist-toggle", None]], what="left click")
        assert host.ask("click Show / hide pill (persistence)") == {"ok": True}
        wait_for(lambda: len(heard(program, "main")) == 2, what="toggle item")

        assert program.run_js("dashboard", "return await fernShell.shell('window.is_visible')") == {"ok": False}
        assert host.ask("click Open Fernstroll") == {"ok": True}
        wait_for(lambda: program.run_js("dashboard", "return await fernShell.shell('window.is_visible')")["ok"],
                 what="dashboard shown")
        assert heard(program, "main") == [["persist-toggle", None]] * 2 + [["go-tab", "overview"]]

        # A host that asks the item to show its own menu gets one, and nothing is chosen yet.
        def visible_windows():
            out = desktop.run(["xdotool", "search", "--onlyvisible", "--pid", str(program.pid()), "."])
            return set(out.stdout.split())
        before = visible_windows()
        assert host.ask("context") == {"ok": True}
        wait_for(lambda: visible_windows() - before, what="popup menu")
        desktop.run(["xdotool", "key", "Escape"])
        assert isinstance(program.invoke("main", "get_idle_secs")["ok"], int)
        assert len(heard(program, "main")) == 3
    finally:
        program.close()


def test_quit_ends_the_process_once_with_code_zero(desktop):
    host = TrayHost(desktop)
    proc = subprocess.Popen([str(BINARY), "--minimized"], env=desktop.env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    desktop.procs.append(proc)
    host.wait_registered()
    started = time.monotonic()
    assert host.ask("click Quit Fernstroll") == {"ok": True}
    host.ask("click Quit Fernstroll")  # may find the item already gone
    assert proc.wait(timeout=5) == 0
    assert time.monotonic() - started < 2.0


def test_quit_does_not_wait_for_a_pill_page_that_never_answers(desktop):
    host = TrayHost(desktop)
    program = Program(desktop)
    try:
        host.wait_registered()
        pid = program.pid()
        # Keep the pill page's only thread busy well past the fallback.
        program.run_js("main", "setTimeout(() => { const end = Date.now() + 6000; while (Date.now() < end) {} }, 0);")
        started = time.monotonic()
        assert host.ask("click Quit Fernstroll") == {"ok": True}
        wait_for(lambda: ended(pid), timeout=5, what="process end")
        assert time.monotonic() - started < 2.0
    finally:
        program.close()


def entry_path(desktop):
    return desktop.home / ENTRY


def icon_path(desktop):
    return Path(desktop.env["XDG_DATA_HOME"]) / "icons" / "hicolor" / "128x128" / "apps" / "com.fernstroll.app.png"


LOOKUP_ICON = """
import gi, sys
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
info = Gtk.IconTheme.get_default().lookup_icon("com.fernstroll.app", 48, 0)
print(info.get_filename() if info else "")
"""


def icon_found_by_name(desktop):
    """Where the desktop's icon theme finds the entry's Icon= name, as session settings look it up."""
    return desktop.run([PYTHON, "-c", LOOKUP_ICON]).stdout.strip()


def test_launch_at_login_first_run_then_the_users_choice(desktop):
    marker = desktop.data_dir / "autostart.json"
    program = Program(desktop)
    try:
        entry = wait_for(lambda: entry_path(desktop).exists() and entry_path(desktop).read_text(), what="entry")
        assert exec_argv(entry) == [str(BINARY), "--minimized"]
        assert "\nName=Fernstroll\n" in entry and "\nX-GNOME-Autostart-enabled=true\n" in entry
        assert marker.read_bytes() == b'{"applied":true}'
        # The icon the entry names is installed beside it, the program's own seedling.
        width, height, rows = decode_png(icon_path(desktop).read_bytes())
        assert (width, height) == (128, 128)
        assert rows[0][3] == 0 and rows[64][64 * 4 + 3] == 255, "transparent corner, opaque middle"
        assert icon_found_by_name(desktop) == str(icon_path(desktop))
        assert not list(icon_path(desktop).parent.glob("*.tmp"))
        assert program.invoke("dashboard", "get_autostart") == {"ok": True}
        assert program.invoke("dashboard", "set_autostart", {"enable": False}) == {"ok": False}
        assert not entry_path(desktop).exists()
        assert not icon_path(desktop).exists()
        assert program.invoke("dashboard", "set_autostart", {"enable": "no"}).get("err")
    finally:
        program.close()

    program = Program(desktop)
    try:
        assert program.invoke("dashboard", "get_autostart") == {"ok": False}
        assert not entry_path(desktop).exists()
        # Hand-edited into nonsense: read as off, left alone by later starts.
        entry_path(desktop).write_text("[[not a key file\n\x01=\n")
        assert program.invoke("dashboard", "get_autostart") == {"ok": False}
        assert program.invoke("dashboard", "set_autostart", {"enable": True}) == {"ok": True}
        assert icon_found_by_name(desktop) == str(icon_path(desktop))
    finally:
        program.close()


def test_launch_at_login_follows_a_moved_executable(desktop):
    moved = desktop.root / "my apps" / "fern $troll's \"copy\""
    moved.parent.mkdir()
    shutil.copy2(BINARY, moved)
    first = subprocess.Popen([str(BINARY)], env=desktop.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    desktop.procs.append(first)
    wait_for(lambda: entry_path(desktop).exists(), what="entry")
    first.terminate()
    first.wait(timeout=5)

    second = subprocess.Popen([str(moved)], env=desktop.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    desktop.procs.append(second)
    wait_for(lambda: exec_argv(entry_path(desktop).read_text())[0] == str(moved), what="rewritten Exec")
    assert exec_argv(entry_path(desktop).read_text()) == [str(moved), "--minimized"]
    second.terminate()
    second.wait(timeout=5)


def test_hotkeys_only_while_switched_on(program, desktop):
    record_events(program, "dashboard", "stand-up")
    desktop.run(["xdotool", "key", "ctrl+alt+g"], check=True)
    time.sleep(0.5)
    assert heard(program, "dashboard") == []

    assert program.invoke("main", "enable_hotkeys", {"on": True}) == {"ok": None}
    assert program.invoke("main", "enable_hotkeys", {"on": True}) == {"ok": None}  # re-registers
    desktop.run(["xdotool", "keydown", "ctrl+alt+g"], check=True)
    time.sleep(1.2)  # long enough for key repeat to start
    desktop.run(["xdotool", "keyup", "ctrl+alt+g"], check=True)
    wait_for(lambda: heard(program, "dashboard"), what="stand-up")
    time.sleep(0.3)
    assert heard(program, "dashboard") == [["stand-up", None]]

    shown = pill_visible(program)
    desktop.run(["xdotool", "key", "ctrl+alt+shift+h"], check=True)
    time.sleep(0.5)
    assert pill_visible(program) == shown
    desktop.run(["xdotool", "key", "ctrl+alt+h"], check=True)
    wait_for(lambda: pill_visible(program) != shown, what="pill toggled")
    desktop.run(["xdotool", "key", "ctrl+alt+h"], check=True)
    wait_for(lambda: pill_visible(program) == shown, what="pill toggled back")

    assert program.invoke("main", "enable_hotkeys", {"on": False}) == {"ok": None}
    desktop.run(["xdotool", "key", "ctrl+alt+g"], check=True)
    time.sleep(0.5)
    assert heard(program, "dashboard") == [["stand-up", None]]


def test_a_combination_held_elsewhere_is_refused(program, desktop):
    record_events(program, "dashboard", "stand-up")
    holder = x_client(desktop, {"grab": "g"})
    answer = program.invoke("main", "enable_hotkeys", {"on": True})
    assert "Ctrl+Alt+G" in answer.get("err", ""), answer
    shown = pill_visible(program)
    desktop.run(["xdotool", "key", "ctrl+alt+h"], check=True)  # not attempted after G failed
    time.sleep(0.5)
    assert pill_visible(program) == shown
    holder.kill()
    holder.wait()

    x_client(desktop, {"grab": "h"})
    answer = program.invoke("main", "enable_hotkeys", {"on": True})
    assert "Ctrl+Alt+H" in answer.get("err", ""), answer
    desktop.run(["xdotool", "key", "ctrl+alt+g"], check=True)
    wait_for(lambda: heard(program, "dashboard") == [["stand-up", None]], what="G still works")
