"""Faults a user's machine produces, on the real program: odd data folders, a document of the wrong
kind, links at the temporaries' names, a full disk, the clock set back across the day start,
dayStart changed while running, the pages' process killed again and again. Nothing counted may be
lost and the program must go on."""

import datetime
import json
import os
import shutil
import signal
import subprocess

import pytest

from harness import Program, heard, is_mapped, record_events, wait_for, window_ids
from testkit.clock import FakeClock
from testkit.dashboard import dashboard_window
from testkit.tracking import PointerMover, front_window, pill_config, quit_and_wait


@pytest.fixture
def desktop(shared_desktop):
    """The module's desktop with an empty data home for each test."""
    home = shared_desktop.data_dir.parent
    if home.is_symlink() or home.exists():
        shutil.rmtree(home, ignore_errors=True) if not home.is_symlink() else home.unlink()
    home.mkdir(parents=True)
    yield shared_desktop
    for p in home.iterdir():
        if p.is_symlink() or not p.is_dir():
            p.unlink()
        else:
            shutil.rmtree(p, ignore_errors=True)


def counted_then_quit(desktop, seconds=3):
    """Starts the program, lets it count a few seconds and quits it through the tray's path."""
    program = Program(desktop)
    try:
        with PointerMover(desktop):  # a user at the machine: the seconds count
            wait_for(lambda: (c := pill_config(program)) and c["life"]["screenSec"] >= seconds, timeout=20,
                     what="counting")
        quit_and_wait(program)
    finally:
        program.close()


def program_log(desktop):
    log = desktop.root / "program.log"
    return log.read_text(errors="replace") if log.exists() else ""


def test_a_data_folder_linked_to_nowhere_is_made_and_the_count_saved(desktop):
    target = desktop.root / "synced" / "moved" / "fernstroll"
    desktop.data_dir.symlink_to(target)
    counted_then_quit(desktop)
    cfg = json.loads((target / "config.json").read_text())
    assert cfg["life"]["screenSec"] >= 3
    assert isinstance(json.loads((target / "usage.json").read_text()), dict)


def test_a_data_folder_that_cannot_be_made_is_told_once_and_saving_is_tried_again(desktop):
    (desktop.root / "plain-file").write_text("")
    desktop.data_dir.symlink_to(desktop.root / "plain-file" / "fernstroll")  # through a file: impossible
    program = Program(desktop)
    try:
        save = "return await fernShell.invoke('save_config', {cfg: {}}).then(() => 'ok', (e) => String(e));"
        for _ in range(3):
            assert program.run_js("dashboard", save)["ok"] != "ok"
        told = [line for line in program_log(desktop).splitlines() if "config.json fails" in line]
        assert len(told) == 1, told
        desktop.data_dir.unlink()  # the user mends it: the next save works
        assert program.run_js("dashboard", save)["ok"] == "ok"
        assert desktop.read_json("config.json") == {}
    finally:
        program.close()


@pytest.mark.parametrize("in_the_way, kept_as", [
    ("folder", "usage.json.not-a-file"),
    ("wrong kind", "usage.json.corrupt-*"),
])
def test_what_is_in_the_way_of_usage_json_is_kept_aside_and_usage_saved(desktop, in_the_way, kept_as):
    desktop.data_dir.mkdir()
    usage = desktop.data_dir / "usage.json"
    if in_the_way == "folder":
        usage.mkdir()
        (usage / "inside").write_text("mine")
    else:
        usage.write_text("[1,2,3]")
    counted_then_quit(desktop)
    assert isinstance(desktop.read_json("usage.json"), dict)
    kept = list(desktop.data_dir.glob(kept_as))
    assert len(kept) == 1
    if in_the_way == "folder":
        assert (kept[0] / "inside").read_text() == "mine"
    else:
        assert kept[0].read_text() == "[1,2,3]"
    assert not list(desktop.data_dir.glob("usage*.tmp"))


def key(d):
    return f"{d.year}-{d.month}-{d.day}"


def hud_tally(program):
    states = [p for e, p in heard(program, "main") if e == "hud-state"]
    return (states[-1]["breaks"], states[-1]["longest"]) if states else None


def start_faked(desktop, clock, config, usage):
    desktop.data_dir.mkdir()
    (desktop.data_dir / "config.json").write_text(json.dumps(config))
    (desktop.data_dir / "usage.json").write_text(json.dumps(usage))
    program = Program(desktop, env=clock.env)
    record_events(program, "main", "hud-state")
    return program


def test_the_clock_set_back_across_the_day_start_keeps_the_days_rollup(desktop):
    today = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
    d, y = key(today), key(today - datetime.timedelta(days=1))
    clock = FakeClock(desktop, today.replace(hour=4, minute=3, second=0))
    program = start_faked(desktop, clock, {"stats": {"date": d, "breaks": 0, "longest": 0}},
                          {y: {"x": 600}, d: {"x": 5}, "_stats": {y: {"b": 4, "l": 3328, "off": 900},
                                                                   d: {"b": 0, "l": 0, "off": 0}}})
    try:
        wait_for(lambda: hud_tally(program) == (0, 0), timeout=20, what="the pill counting today")
        clock.back(600)  # 04:03 becomes 03:53: the day before again
        wait_for(lambda: hud_tally(program) == (4, 3328), timeout=10, what="yesterday's tally on the pill")
        quit_and_wait(program)
    finally:
        program.close()
    assert desktop.read_json("config.json")["stats"] == {"date": y, "breaks": 4, "longest": 3328}
    stats = desktop.read_json("usage.json")["_stats"]
    assert stats[y] == {"b": 4, "l": 3328, "off": 900}
    assert stats[d] == {"b": 0, "l": 0, "off": 0}


def set_day_start(program, hours):
    answer = program.run_js("dashboard", """
        const input = document.querySelector('input[data-setkey="dayStart"]');
        input.value = String(arguments[0]);
        input.dispatchEvent(new Event('input', { bubbles: true }));
        input.dispatchEvent(new Event('change', { bubbles: true }));
    """, hours)
    assert "err" not in answer, answer


def test_day_start_4_6_4_through_settings_keeps_every_count(desktop):
    today = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
    d, y = key(today), key(today - datetime.timedelta(days=1))
    clock = FakeClock(desktop, today.replace(hour=5, minute=15, second=0))
    program = start_faked(desktop, clock, {"dayStart": 4, "stats": {"date": d, "breaks": 3, "longest": 500}},
                          {y: {"x": 600}, d: {"x": 5}, "_stats": {y: {"b": 7, "l": 2000, "off": 800},
                                                                   d: {"b": 3, "l": 500, "off": 300}}})
    try:
        wait_for(lambda: program.run_js("dashboard", "return !!document.querySelector('input[data-setkey=\"dayStart\"]')")["ok"],
                 timeout=20, what="the Settings controls")
        wait_for(lambda: hud_tally(program) == (3, 500), timeout=20, what="today's tally on the pill")
        set_day_start(program, 6)  # 05:15 is the day before under a 6 o'clock start
        wait_for(lambda: hud_tally(program) == (7, 2000), timeout=10, what="the earlier day's own tally")
        set_day_start(program, 4)
        wait_for(lambda: hud_tally(program) == (3, 500), timeout=10, what="today's tally back")
        quit_and_wait(program)
    finally:
        program.close()
    assert desktop.read_json("config.json")["stats"] == {"date": d, "breaks": 3, "longest": 500}
    stats = desktop.read_json("usage.json")["_stats"]
    assert stats[d] == {"b": 3, "l": 500, "off": 300}
    assert stats[y] == {"b": 7, "l": 2000, "off": 800}


def test_links_at_the_temporary_names_are_never_written_through(desktop):
    # Planted, or brought in by a sync tool or a restored backup, at the names earlier versions wrote.
    victim = desktop.root / "outside" / "precious"
    victim.parent.mkdir(exist_ok=True)
    victim.write_text("the user's own file")
    desktop.data_dir.mkdir()
    for name in ("usage.tmp", "config.tmp"):
        (desktop.data_dir / name).symlink_to(victim)
    counted_then_quit(desktop)
    assert victim.read_text() == "the user's own file"
    for name in ("usage.json", "config.json"):
        assert (desktop.data_dir / name).is_file() and not (desktop.data_dir / name).is_symlink(), name
    assert desktop.read_json("config.json")["life"]["screenSec"] >= 3
    assert isinstance(desktop.read_json("usage.json"), dict)
    # The links are moved aside as things that are not files are; no temporary is left.
    assert list(desktop.data_dir.glob("*.tmp")) == []
    for name in ("usage.tmp", "config.tmp"):
        aside = desktop.data_dir / f"{name}.not-a-file"
        assert aside.is_symlink() and aside.readlink() == victim, name


@pytest.fixture
def small_disk(desktop):
    """The data folder on a 1 MiB file system of its own."""
    desktop.data_dir.mkdir()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", str(desktop.data_dir)],
                      capture_output=True).returncode != 0:
        pytest.skip("mounting a small file system needs root; the store's unit test injects the failure instead")
    yield desktop.data_dir
    subprocess.run(["umount", "-l", str(desktop.data_dir)], capture_output=True)


def test_a_full_disk_leaves_no_partial_file_and_a_note_typed_meanwhile_is_saved_when_space_returns(desktop, small_disk):
    program = Program(desktop)
    try:
        wait_for(lambda: program.run_js("dashboard", "return !!document.querySelector('.nt-new')")["ok"], timeout=20,
                 what="the dashboard")
        program.run_js("dashboard", "document.querySelector('.nt-new').click();")
        wait_for(lambda: desktop.read_json("notes.json"), what="the new note saved")
        filler = small_disk / "filler"
        free = os.statvfs(small_disk)
        filler.write_bytes(b"\0" * (free.f_bavail * free.f_frsize - 16384))  # 16 KiB left
        words = "typed on a full disk " * 2000  # 42 KB: more than is left
        program.run_js("dashboard", """
            const body = document.getElementById('ntBody');
            body.focus();
            body.value = arguments[0];
            body.dispatchEvent(new Event('input', { bubbles: true }));
        """, words)
        wait_for(lambda: "Couldn't save" in program.run_js(
            "dashboard", "return document.getElementById('ntSaved').textContent")["ok"], what="the failed save")
        assert not list(small_disk.glob("*.tmp")), "a partial temporary stays behind"
        # the space it would have held is free: a small save still goes through
        resave = "return await fernShell.invoke('save_config', {cfg: await fernShell.invoke('load_config')}).then(() => 'ok', String);"
        assert program.run_js("dashboard", resave)["ok"] == "ok"

        filler.unlink()  # space again; the user types nothing more
        wait_for(lambda: (n := desktop.read_json("notes.json")) and n[0]["body"] == words, timeout=15,
                 what="the note saved once there was room")
    finally:
        program.close()


def web_process(program):
    out = subprocess.run(["pgrep", "-P", str(program.pid()), "-f", "WebKitWebProcess"], capture_output=True, text=True)
    pids = out.stdout.split()
    return int(pids[0]) if pids else None


def active_window(desktop):
    return desktop.run(["xdotool", "getactivewindow"]).stdout.strip()


def pill_ticks(desktop, pill):
    """Whether the pill's face changes within a few seconds: its page runs and its timer counts. (The
    automation session does not outlive the pages' process, so the screen is what tells.)"""
    def shot():
        return subprocess.run(["import", "-window", str(pill), "rgb:-"], env=desktop.env, capture_output=True).stdout
    first = shot()
    try:
        return wait_for(lambda: shot() != first, timeout=4, interval=0.3, what="the pill's face to change")
    except AssertionError:
        return False


def test_the_pages_process_killed_five_times_comes_back_and_leaves_the_windows_as_they_were(desktop, tmp_path):
    program = Program(desktop)
    mover = PointerMover(desktop).__enter__()  # a user at the machine: the sit counts
    try:
        dash = dashboard_window(desktop, program)
        wait_for(lambda: is_mapped(desktop, dash), what="the dashboard shown at start")
        pill = next(w for w in window_ids(desktop, program.pid()) if w != dash and is_mapped(desktop, w))
        program.invoke("dashboard", "close_dashboard")
        wait_for(lambda: not is_mapped(desktop, dash), what="the dashboard hidden")
        user_program = front_window(desktop, tmp_path)
        front = wait_for(lambda: active_window(desktop), what="the user's window in front")
        assert pill_ticks(desktop, pill)

        # Five ends in a row, each as soon as the pages are back (some 15 s in all here).
        for _ in range(5):
            os.kill(web_process(program), signal.SIGKILL)
            # A process killed before it has started takes WebKit's side down with it: each kill waits
            # for the pages to be back, as a crash of a running page would come.
            wait_for(lambda: pill_ticks(desktop, pill), timeout=15, interval=0.2, what="the pages back")

        assert not is_mapped(desktop, dash), "the hidden dashboard came back"
        assert active_window(desktop) == front, "a reload took the focus"
        user_program.terminate()
    finally:
        mover.__exit__()
        program.close()
