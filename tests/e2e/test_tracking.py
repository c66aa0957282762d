"""The pill's tracking on the real program: counting, saving, breaks, the quit flush, a bad file."""

import datetime
import json
import subprocess
import textwrap
import threading

from harness import Program, pill_keys, wait_for

# A window of our own in front: a GTK window with an icon, so the probes have a program to name.
FRONT_WINDOW = textwrap.dedent("""
    import gi
    gi.require_version("Gtk", "3.0")
    from gi.repository import Gtk, GdkPixbuf
    w = Gtk.Window(title="tracked test window")
    w.set_default_size(400, 300)
    icon = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, True, 8, 32, 32)
    icon.fill(0x3a9e2cff)
    w.set_icon(icon)
    w.connect("destroy", Gtk.main_quit)
    w.show_all()
    w.present()
    Gtk.main()
""")



def day_key(day_start=4):
    d = datetime.datetime.now() - datetime.timedelta(hours=day_start)
    return f"{d.year}-{d.month}-{d.day}"


def pill_config(program):
    return program.run_js("main", "return await window.fs.getConfig();")["ok"]


class PointerMover:
    """Moves the pointer a little every second (or `every` seconds), like a user at the machine."""

    def __init__(self, desktop, every=1.0):
        self.desktop = desktop
        self.every = every
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        x = 0
        while not self.stop.is_set():
            x = (x + 7) % 50
            self.desktop.run(["xdotool", "mousemove", str(900 + x), "600"])
            self.stop.wait(self.every)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join()


def front_window(desktop, tmp_path):
    script = tmp_path / "front.py"
    script.write_text(FRONT_WINDOW)
    proc = desktop.spawn(["/usr/bin/python3", str(script)])
    ids = wait_for(lambda: desktop.run(["xdotool", "search", "--name", "tracked test window"]).stdout.split(),
                   what="test window")
    desktop.run(["xdotool", "windowactivate", "--sync", ids[-1]])
    return proc


def test_counting_fills_both_documents(program, desktop, tmp_path):
    front_window(desktop, tmp_path)
    with PointerMover(desktop):
        cfg = wait_for(lambda: (c := desktop.read_json("config.json")) and c.get("life", {}).get("screenSec", 0) >= 30 and c,
                       timeout=60, what="the settings write of the 30th counted second")
        assert pill_keys() <= set(cfg)
        assert cfg["stats"]["date"] == day_key()

        app = program.invoke("main", "get_active_app")["ok"]
        assert app, "the test window is in front"
        usage = wait_for(lambda: (u := desktop.read_json("usage.json")) and u.get(day_key(), {}).get(app, 0) >= 30 and u,
                         timeout=20, what="usage of the test window")
    today = day_key()
    assert sum(usage["_hours"][today]) >= usage[today][app]
    assert len(usage["_hours"][today]) == 24
    assert set(usage["_stats"][today]) >= {"b", "l", "off"}
    assert usage["_icons"][app].startswith("data:image/png;base64,")


# Away for the stored break threshold: short here, so the test waits seconds, not the default two
# minutes (the threshold's own rule is the engine's unit tests').
BREAK_SEC = 6


def test_a_break_is_folded_after_the_threshold_away(desktop):
    desktop.data_dir.mkdir(parents=True)
    (desktop.data_dir / "config.json").write_text(json.dumps({"brkSec": BREAK_SEC}))
    program = Program(desktop)
    try:
        desktop.run(["xdotool", "mousemove", "800", "500"])
        # The pill shows the break once the idle time reaches the threshold; coming back folds it.
        wait_for(lambda: program.run_js("main", "return document.querySelector('.timer.rest') !== null")["ok"],
                 timeout=BREAK_SEC + 20, what="the break on the pill")
        desktop.run(["xdotool", "mousemove", "820", "520"])
        cfg = wait_for(lambda: (c := desktop.read_json("config.json")) and c.get("life", {}).get("breaks") == 1 and c,
                       timeout=10, what="the folded break in the settings")
        assert cfg["life"]["offScreenSec"] >= BREAK_SEC
        assert cfg["life"]["currentStreak"] == 1
        usage = wait_for(lambda: (u := desktop.read_json("usage.json")) and u.get("_breaks") and u,
                         timeout=10, what="the break log")
        assert len(usage["_breaks"]) == 1
        assert usage["_breaks"][0]["dur"] >= BREAK_SEC
        assert usage["_stats"][day_key()]["off"] >= BREAK_SEC
    finally:
        program.close()


def quit_and_wait(program):
    pid = program.pid()
    program.run_js("dashboard", "await fernShell.emit('quit-requested');")
    wait_for(lambda: subprocess.run(["kill", "-0", str(pid)], capture_output=True).returncode != 0,
             timeout=5, what="the process to end")


def test_quit_writes_both_files_before_the_process_ends(desktop):
    program = Program(desktop)
    try:
        wait_for(lambda: (c := pill_config(program)) and c["life"]["screenSec"] >= 3, timeout=20,
                 what="a few counted seconds")
        counted = pill_config(program)["life"]["screenSec"]
        # before the 30th counted second only the position memory may have written the settings
        early = desktop.read_json("config.json")
        assert early is None or early["life"]["screenSec"] < counted
        quit_and_wait(program)
    finally:
        program.close()
    cfg = desktop.read_json("config.json")
    assert cfg["life"]["screenSec"] >= counted
    assert isinstance(desktop.read_json("usage.json"), dict)


def test_a_corrupt_usage_file_is_kept_aside_and_counting_goes_on(desktop):
    desktop.data_dir.mkdir(parents=True)
    broken = b'{"2026-7-5": {"code": 12'
    (desktop.data_dir / "usage.json").write_bytes(broken)
    program = Program(desktop)
    try:
        wait_for(lambda: (c := pill_config(program)) and c["life"]["screenSec"] >= 3, timeout=20,
                 what="counting")
        quit_and_wait(program)
    finally:
        program.close()
    kept = list(desktop.data_dir.glob("usage.json.corrupt-*"))
    assert [p.read_bytes() for p in kept] == [broken]
    assert isinstance(desktop.read_json("usage.json"), dict)
    assert desktop.read_json("config.json")["life"]["screenSec"] >= 3
