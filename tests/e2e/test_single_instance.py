"""One instance per user when the session names no runtime folder and another user has made the
shared one under the temporary folder first: the program starts anyway, in a folder of its own
under the user's cache, and a second launch still hands over to it."""

import os
import stat
import subprocess

import pytest

import harness
from harness import Desktop, dashboard_shown, wait_for

OTHER_UID = 4242


@pytest.fixture
def squatted_desktop():
    if os.geteuid() != 0:
        pytest.skip("making a folder as another user needs root")
    desktop = Desktop()
    temp = desktop.root / "tmp"
    temp.mkdir()
    temp.chmod(0o1777)
    squatted = temp / f"fernstroll-{os.getuid()}"
    squatted.mkdir(mode=0o700)
    os.chown(squatted, OTHER_UID, OTHER_UID)
    del desktop.env["XDG_RUNTIME_DIR"]
    desktop.env["TMPDIR"] = str(temp)
    yield desktop, squatted
    desktop.close()


def test_another_users_folder_neither_stops_the_start_nor_the_hand_over(squatted_desktop):
    desktop, squatted = squatted_desktop
    own = desktop.home / ".cache" / "com.fernstroll.app" / "run"
    log = open(desktop.root / "program.log", "w")
    first = subprocess.Popen([str(harness.BINARY), "--minimized"], env=desktop.env, stdout=log, stderr=log)
    desktop.procs.append(first)
    wait_for(lambda: first.poll() is not None or (own / "com.fernstroll.app-siw").exists(), timeout=20,
             what="the first instance listening")
    assert first.poll() is None, (desktop.root / "program.log").read_text()
    assert stat.S_IMODE(own.stat().st_mode) == 0o700
    assert not dashboard_shown(desktop, first.pid)

    # A second launch hands over: the first instance brings its dashboard forward.
    second = desktop.run([str(harness.BINARY)], timeout=20, cwd="/")
    assert second.returncode == 0, second.stderr
    wait_for(lambda: dashboard_shown(desktop, first.pid), what="the dashboard brought forward")
    assert first.poll() is None
    # The other user's folder is left as it was: nothing of this user's went into it.
    assert squatted.stat().st_uid == OTHER_UID and list(squatted.iterdir()) == []
