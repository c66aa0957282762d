"""The harness's own rules, run on a small pytest session of their own: a failing test is reported
with the others and the run reaches its summary, and the clean-up after a failure has a limit."""

import subprocess
import sys
from pathlib import Path

from harness import ended

HERE = Path(__file__).resolve().parent

CASES = '''
import time

import conftest
import pytest

conftest.AFTER_FAILURE_LIMIT = 1


@pytest.fixture
def slow_clean_up():
    yield
    time.sleep(30)


def test_fails():
    assert 1 == 2


def test_fails_and_cleans_up_slowly(slow_clean_up):
    assert 1 == 2


def test_passes():
    pass
'''


def test_failures_are_reported_and_the_run_reaches_its_summary(tmp_path):
    (tmp_path / "test_cases.py").write_text(CASES)
    run = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-p", "conftest",
         "-c", str(HERE.parents[1] / "pytest.ini"), "--rootdir", str(tmp_path), str(tmp_path)],
        cwd=tmp_path, env={"PYTHONPATH": str(HERE), "PATH": "/usr/bin:/bin"},
        capture_output=True, text=True, timeout=60)
    out = run.stdout + run.stderr
    assert "INTERNALERROR" not in out, out
    assert "the clean-up after the failure took over 1 s" in out, out
    assert "2 failed, 1 passed, 1 error" in out, out


SURVIVORS = HERE.parents[1] / "scripts" / "no-survivors.py"


def test_the_watch_reaps_orphans_as_they_end_and_names_what_outlives_the_run(tmp_path):
    # An orphan that ends while the run goes on is gone, not a zombie; one that outlives the run is
    # named, ended, and fails it.
    script = tmp_path / "run.sh"
    script.write_text("(sleep 0.3 &)\nsleep 1.5\n"
                      "ps -o stat= --ppid $PPID | grep -c Z > zombies\n"
                      "setsid sleep 120 &\necho $! > survivor\nexit 0\n")
    run = subprocess.run([sys.executable, str(SURVIVORS), "bash", str(script)], cwd=tmp_path,
                         capture_output=True, text=True, timeout=60)
    assert (tmp_path / "zombies").read_text().strip() == "0"
    assert run.returncode == 1, run.stdout + run.stderr
    assert "1 processes the run started still ran after it" in run.stdout and "sleep 120" in run.stdout, run.stdout
    # Its own pid, since other runs on the machine may have a sleep of their own.
    assert ended((tmp_path / "survivor").read_text().strip()), "the survivor ended"
