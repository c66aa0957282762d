"""The program without a session bus, with one that goes away under it, and ended by a signal: it
counts on without the tray, and a terminating signal saves what was counted as the tray's Quit does."""

import signal
import subprocess
import time

import pytest

import harness
from harness import Program, ended, wait_for

NO_TRAY = "Fernstroll: running without a tray icon: "


@pytest.fixture
def fresh(shared_desktop):
    """Each test starts from an empty data folder and an empty log."""
    subprocess.run(["rm", "-rf", str(shared_desktop.data_dir)], check=True)
    yield shared_desktop


def log_lines(desk):
    """What the running program said about its tray (each Program starts the log afresh)."""
    text = (desk.root / "program.log").read_text(errors="replace")
    return [line for line in text.splitlines() if line.startswith(NO_TRAY)]


def sit_seconds(program):
    text = program.run_js("main", "return document.getElementById('microTime').textContent;")["ok"]
    minutes, seconds = text.split(":")[-2:]
    return int(minutes) * 60 + int(seconds)


def counts_on(program, desk, seconds):
    """The pill's sit grows by `seconds` more (the display kept active meanwhile)."""
    start = sit_seconds(program)

    def grown():
        desk.run(["xdotool", "mousemove_relative", "--", "1", "0"])
        return sit_seconds(program) >= start + seconds
    wait_for(grown, timeout=20, interval=0.5, what=f"{seconds} more counted seconds")


def mark_pages(program, labels):
    """Leaves a mark in each page's script state, which a reload (its process ended and came back)
    wipes. performance.timeOrigin is no such mark: WebKit recomputes it and it drifts by milliseconds."""
    for label in labels:
        program.run_js(label, "window.__fernMark = 'kept'; return true;")


def marked(program, label):
    return program.run_js(label, "return window.__fernMark === 'kept';")["ok"]


def visible(program, label):
    return program.run_js(label, "return await fernShell.shell('window.is_visible')")["ok"]


def private_bus(desk, name):
    bus = subprocess.Popen(
        ["dbus-daemon", "--session", "--nofork", "--print-address=1",
         f"--address=unix:path={desk.runtime}/{name}"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    desk.procs.append(bus)
    return bus, bus.stdout.readline().strip()


def bus_names(desk, address):
    out = subprocess.run(["dbus-send", f"--bus={address}", "--print-reply", "--dest=org.freedesktop.DBus",
                          "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"],
                         capture_output=True, text=True, env=desk.env)
    return out.stdout


def test_without_a_session_bus_the_program_counts_and_shows_both_windows(fresh):
    # A bus address that leads nowhere: nothing to connect to and nothing to launch.
    program = Program(fresh, env={"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"})
    try:
        wait_for(lambda: visible(program, "main"), timeout=15, what="the pill shown")
        wait_for(lambda: visible(program, "dashboard"), timeout=15, what="the dashboard shown")
        counts_on(program, fresh, 2)
        lines = log_lines(fresh)
        assert len(lines) == 1, lines
        assert lines[0].startswith(NO_TRAY + "no session bus: "), lines
    finally:
        program.close()


def on_bus(desk, monkeypatch, address):
    """The program alone on that bus: WebDriver keeps the desktop's, so losing this one ends only
    what the program does with it."""
    wrapper = desk.root / "on-bus" / harness.BINARY.name
    wrapper.parent.mkdir(exist_ok=True)
    wrapper.write_text(f"#!/bin/sh\nDBUS_SESSION_BUS_ADDRESS='{address}' exec '{harness.BINARY}' \"$@\"\n")
    wrapper.chmod(0o755)
    monkeypatch.setattr(harness, "BINARY", wrapper)
    return Program(desk)


def test_a_bus_that_goes_away_costs_the_tray_and_nothing_else(fresh, monkeypatch):
    bus, address = private_bus(fresh, "lost-bus")
    program = on_bus(fresh, monkeypatch, address)
    try:
        pid = program.pid()
        wait_for(lambda: f"org.kde.StatusNotifierItem-{pid}-1" in bus_names(fresh, address), what="the tray item")
        counts_on(program, fresh, 1)
        assert log_lines(fresh) == []
        mark_pages(program, ("main", "dashboard"))

        bus.kill()
        bus.wait()
        wait_for(lambda: log_lines(fresh), what="the word on the lost bus")
        # Counting goes on well past the moment GDBus would have ended the process, in the same
        # pages: neither the program nor its web process went down with the bus.
        counts_on(program, fresh, 4)
        assert not ended(pid)
        assert marked(program, "main") and marked(program, "dashboard")
        lines = log_lines(fresh)
        assert len(lines) == 1 and lines[0].startswith(NO_TRAY + "the session bus closed"), lines

        # And a signal still ends it with the final save.
        counted = sit_seconds(program)
        subprocess.run(["kill", "-TERM", str(pid)], check=True)
        wait_for(lambda: ended(pid), timeout=5, what="the program to end")
        assert fresh.read_json("config.json")["life"]["screenSec"] >= counted
    finally:
        program.close()


@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP], ids=lambda s: s.name)
def test_a_terminating_signal_saves_as_quit_does(fresh, sig):
    program = Program(fresh)
    try:
        pid = program.pid()
        wait_for(lambda: visible(program, "main"), timeout=15, what="the pill shown")
        counts_on(program, fresh, 3)
        counted = sit_seconds(program)
        # Nothing of this sit is on disk yet: the periodic saves come every 30 counted seconds.
        saved = fresh.read_json("config.json")
        assert saved is None or saved.get("life", {}).get("screenSec", 0) < counted
        started = time.monotonic()
        subprocess.run(["kill", f"-{sig.name}", str(pid)], check=True)
        wait_for(lambda: ended(pid), timeout=5, what="the program to end")
        assert time.monotonic() - started < 2.0
        config = fresh.read_json("config.json")
        assert config["life"]["screenSec"] >= counted
        usage = fresh.read_json("usage.json")
        assert isinstance(usage, dict)
        assert not list(fresh.data_dir.glob("*.tmp"))
    finally:
        program.close()
