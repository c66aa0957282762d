"""The pill's tracking as the tests drive it: a window of our own in front, the pointer moving like
a user's, the day's key, the pill's configuration, the quit that waits for the process's end."""

import datetime
import subprocess
import textwrap
import threading

from harness import wait_for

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
    """Moves the pointer a little every second (or `every` seconds), like a user at the machine,
    about the point `at`."""

    def __init__(self, desktop, every=1.0, at=(900, 600)):
        self.desktop = desktop
        self.every = every
        self.at = at
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        x = 0
        while not self.stop.is_set():
            x = (x + 7) % 50
            self.desktop.run(["xdotool", "mousemove", str(self.at[0] + x), str(self.at[1])])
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


def quit_and_wait(program):
    pid = program.pid()
    program.run_js("dashboard", "await fernShell.emit('quit-requested');")
    wait_for(lambda: subprocess.run(["kill", "-0", str(pid)], capture_output=True).returncode != 0,
             timeout=5, what="the process to end")
