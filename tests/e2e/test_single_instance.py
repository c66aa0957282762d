"""One instance per user, wherever others have put things in its way: a shared folder under the
temporary folder made by another user first, a runtime folder open to everyone with another user's
link or lock file at the lock's path. The program starts anyway, in a private folder of its own, and
a second launch still hands over to it; with no private place at all it runs without the guard.
A second launch exits 0 only once the running copy has taken it; one it does not take (too large, or
a copy that does not answer) says so in one line and fails."""

import contextlib
import os
import pwd
import shutil
import signal
import stat
import subprocess
import time

import pytest

import harness
from harness import Desktop, dashboard_shown, heard, program_pids, record_events, wait_for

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


@pytest.fixture
def two_local_users():
    """Two users made for the test: the first runs the program, the second plants things in its way."""
    if os.geteuid() != 0:
        pytest.skip("making local users needs root")
    if not shutil.which("runuser"):
        pytest.skip("running the program as another user needs runuser, which is missing")
    made = []
    try:
        for role in ("own", "other"):
            name = f"fe2e{os.getpid() % 100000}{role}"
            made_it = subprocess.run(["useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", name],
                                     capture_output=True, text=True)
            if made_it.returncode != 0:
                pytest.skip(f"useradd is impossible here: {made_it.stderr.strip()}")
            made.append(name)
        yield [pwd.getpwnam(name) for name in made]
    finally:
        for name in made:
            subprocess.run(["userdel", name], capture_output=True)


def windows_shown(desktop, pid):
    """The sizes of the program's windows on screen."""
    out = desktop.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "Fernstroll"])
    sizes = []
    for w in out.stdout.split():
        geometry = desktop.run(["xdotool", "getwindowgeometry", w]).stdout
        sizes.append(geometry.split("Geometry:")[-1].strip())
    return sizes


class OwnUser:
    """A desktop whose program runs as `own`, in a home of theirs, with a runtime folder open to
    everyone and a temporary folder of its own. They run a copy of the program in the desktop's
    folder, which goes with it: the clone may sit in a folder closed to them (a home of mode 0700)."""

    def __init__(self, own):
        self.desktop = Desktop()
        self.desktop.root.chmod(0o755)
        self.own = own
        self.binary = self.desktop.root / "bin" / "fernstroll"
        self.binary.parent.mkdir(mode=0o755)
        shutil.copyfile(harness.BINARY, self.binary)
        self.binary.chmod(0o755)
        for folder in (self.desktop.home, self.desktop.home / ".cache"):
            folder.mkdir(exist_ok=True)
            os.chown(folder, own.pw_uid, own.pw_gid)
        self.shared = self.desktop.root / "shared-run"
        self.shared.mkdir()
        self.shared.chmod(0o777)
        self.temp = self.desktop.root / "tmp"
        self.temp.mkdir()
        self.temp.chmod(0o1777)
        self.log = self.desktop.root / "program.log"
        # No session bus of theirs: the test's own is closed to them.
        env = {**self.desktop.env, "XDG_RUNTIME_DIR": str(self.shared), "TMPDIR": str(self.temp),
               "NO_AT_BRIDGE": "1", "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"}
        self.as_own = ["runuser", "-u", own.pw_name, "--", "env", "-i", *(f"{k}={v}" for k, v in env.items()),
                       str(self.binary)]

    def start(self):
        """Starts the program minimized and answers its process id once its pill is on screen."""
        runner = subprocess.Popen([*self.as_own, "--minimized"], stdout=open(self.log, "w"),
                                  stderr=subprocess.STDOUT)
        self.desktop.procs.append(runner)
        pids = wait_for(lambda: runner.poll() is not None or harness.program_pids(self.desktop, self.binary),
                        timeout=20, what="the program")
        assert runner.poll() is None, self.log.read_text()
        wait_for(lambda: runner.poll() is not None or windows_shown(self.desktop, pids[0]), timeout=30,
                 what="the pill")
        assert runner.poll() is None, self.log.read_text()
        return pids[0]

    def close(self):
        for pid in harness.program_pids(self.desktop, self.binary):
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGTERM)
        self.desktop.close()


# What the other user leaves at the lock's path in the runtime folder open to everyone.
PLANTS = {
    "a link": ["ln", "-s", "{victim}", "{lock}"],
    "a lock file of theirs": ["sh", "-c", "umask 077; echo theirs > '{lock}'"],
}


@pytest.mark.parametrize("plant", PLANTS)
def test_a_runtime_folder_others_can_write_never_stops_the_start(two_local_users, plant):
    own, other = two_local_users
    place = OwnUser(own)
    try:
        victim = place.desktop.root / "victim"
        victim.write_text("the other user's own")
        lock = place.shared / "com.fernstroll.app-sim"
        argv = [part.format(victim=victim, lock=lock) for part in PLANTS[plant]]
        subprocess.run(["runuser", "-u", other.pw_name, "--", *argv], check=True)

        pid = place.start()
        assert "1200x800" not in windows_shown(place.desktop, pid), "the dashboard stays hidden"
        # A second launch of the same user reaches the first, which brings its dashboard forward.
        second = subprocess.run(place.as_own, capture_output=True, text=True, timeout=30)
        assert second.returncode == 0, second.stderr
        wait_for(lambda: "1200x800" in windows_shown(place.desktop, pid), what="the dashboard brought forward")
        assert harness.program_pids(place.desktop, place.binary) == [pid]
        # Nothing went through the other user's link, and what they left is as they left it.
        assert victim.read_text() == "the other user's own"
        assert os.lstat(lock).st_uid == other.pw_uid
        own_place = place.temp / f"fernstroll-{own.pw_uid}"
        assert os.stat(own_place).st_uid == own.pw_uid and stat.S_IMODE(os.stat(own_place).st_mode) == 0o700
        assert "single-instance" not in place.log.read_text()
    finally:
        place.close()


def test_with_no_private_place_the_program_starts_unguarded_and_says_so_once(two_local_users):
    own, other = two_local_users
    place = OwnUser(own)
    try:
        # Every place taken by the other user.
        run = place.desktop.home / ".cache" / "com.fernstroll.app" / "run"
        run.mkdir(parents=True)
        os.chown(run.parent, own.pw_uid, own.pw_gid)
        os.chown(run, other.pw_uid, other.pw_gid)
        taken = place.temp / f"fernstroll-{own.pw_uid}"
        subprocess.run(["runuser", "-u", other.pw_name, "--", "mkdir", "-m", "0700", str(taken)], check=True)

        place.start()
        said = [line for line in place.log.read_text().splitlines() if "single-instance guard" in line]
        assert len(said) == 1, place.log.read_text()
        for refused in (place.shared, taken, run):
            assert str(refused) in said[0]
    finally:
        place.close()


def test_a_runtime_folder_too_long_for_the_socket_is_passed_over_and_the_second_launch_hands_off():
    desktop = Desktop()
    try:
        # 85 characters: its socket's path would not fit a Unix socket address.
        long_runtime = desktop.root / ("r" * (84 - len(str(desktop.root))))
        long_runtime.mkdir(mode=0o700)
        assert len(str(long_runtime)) == 85
        temp = desktop.root / "tmp"
        temp.mkdir(mode=0o700)
        env = {**desktop.env, "XDG_RUNTIME_DIR": str(long_runtime), "TMPDIR": str(temp)}
        log_path = desktop.root / "program.log"
        first = subprocess.Popen([str(harness.BINARY), "--minimized"], env=env, stdout=open(log_path, "w"),
                                 stderr=subprocess.STDOUT)
        desktop.procs.append(first)
        socket_path = temp / f"fernstroll-{os.getuid()}" / "com.fernstroll.app-siw"
        wait_for(lambda: first.poll() is not None or socket_path.exists(), timeout=20,
                 what="the first instance listening in the temporary folder")
        assert first.poll() is None, log_path.read_text()
        assert list(long_runtime.iterdir()) == []

        second = subprocess.run([str(harness.BINARY)], env=env, capture_output=True, text=True, timeout=30)
        assert second.returncode == 0, second.stderr
        wait_for(lambda: dashboard_shown(desktop, first.pid), what="the dashboard brought forward")
        assert harness.program_pids(desktop) == [first.pid]
        assert "single-instance" not in log_path.read_text() + second.stderr
    finally:
        desktop.close()


TAKEN = "Fernstroll: handed over to the copy already running, which brought its dashboard forward"


def launch_again(desktop, *args):
    """A second launch from a terminal: its exit code and the lines it wrote on stderr."""
    done = desktop.run([str(harness.BINARY), *args], timeout=40, cwd="/")
    return done.returncode, done.stderr.splitlines()


def test_a_launch_too_large_is_refused_in_one_line_and_the_running_copy_goes_on(program, desktop):
    record_events(program, "dashboard", "go-tab", "welcome")
    pid = program.pid()
    # 1.2 MB of arguments, in pieces a command line can carry.
    code, lines = launch_again(desktop, *["x" * 100_000] * 12)
    assert code != 0 and len(lines) == 1, (code, lines)
    assert lines[0].startswith("Fernstroll: the copy already running did not take this launch: ")
    assert "too large (1200" in lines[0] and "1048576 at most" in lines[0]
    time.sleep(0.5)
    assert heard(program, "dashboard") == []
    assert program_pids(desktop) == [pid]

    # The running copy takes the next launch as before, and the launch says so.
    assert launch_again(desktop) == (0, [TAKEN])
    assert wait_for(lambda: heard(program, "dashboard")) == [["go-tab", "home"], ["welcome", None]]
    assert program.run_js("dashboard", "return await fernShell.shell('window.is_visible')") == {"ok": True}
    assert program_pids(desktop) == [pid]


def test_a_running_copy_that_does_not_answer_fails_the_launch_in_time(program, desktop):
    record_events(program, "dashboard", "welcome")
    pid = program.pid()
    os.kill(pid, signal.SIGSTOP)
    try:
        code, lines = launch_again(desktop)  # a launch that hung would fail at the run's own time limit
    finally:
        os.kill(pid, signal.SIGCONT)
    assert code != 0 and lines == ["Fernstroll: the copy already running did not take this launch: "
                                   "it did not answer within 10 seconds"], (code, lines)
    # Woken, it leaves the launch that gave up alone and takes the next one.
    assert launch_again(desktop) == (0, [TAKEN])
    wait_for(lambda: heard(program, "dashboard"), what="the welcome of the launch taken")
    time.sleep(0.5)
    assert heard(program, "dashboard") == [["welcome", None]]
    assert program_pids(desktop) == [pid]
