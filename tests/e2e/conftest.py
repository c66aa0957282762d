import signal

import pytest

from harness import Desktop, Program


def pytest_configure(config):
    # The time limit each test runs under (pytest.ini) is this plugin's: without it a test whose
    # program never comes up would hold the run for ever.
    if not config.pluginmanager.hasplugin("timeout"):
        raise pytest.UsageError("the end-to-end tests need pytest-timeout (Debian package python3-pytest-timeout; "
                                "`bash scripts/install-deps.sh --test` installs it)")


# pytest-timeout stops a test's clock at its first failure, so what runs after it (the teardown that
# closes the desktop and the servers) would have no limit; it gets this long of its own, on a clock
# of ours, since the plugin's internals differ between its releases.
AFTER_FAILURE_LIMIT = 120


def _after_failure_overrun(signum, frame):
    pytest.fail(f"the clean-up after the failure took over {AFTER_FAILURE_LIMIT} s", pytrace=False)


@pytest.hookimpl(trylast=True)
def pytest_exception_interact(node):
    if isinstance(node, pytest.Item):
        signal.signal(signal.SIGALRM, _after_failure_overrun)
        signal.setitimer(signal.ITIMER_REAL, AFTER_FAILURE_LIMIT)


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_protocol(item):
    yield
    if signal.getsignal(signal.SIGALRM) is _after_failure_overrun:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, signal.SIG_DFL)


@pytest.fixture
def desktop():
    d = Desktop()
    yield d
    d.close()


@pytest.fixture
def program(desktop):
    p = Program(desktop)
    yield p
    p.close()


# One desktop and one program for every test of a module that only asks and looks: starting them
# costs seconds per test on a small machine. A test that changes what later ones see takes its own.
@pytest.fixture(scope="module")
def shared_desktop():
    d = Desktop()
    yield d
    d.close()


@pytest.fixture(scope="module")
def shared_program(shared_desktop):
    p = Program(shared_desktop)
    yield p
    p.close()
