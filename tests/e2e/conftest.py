import pytest

from harness import Desktop, Program


def pytest_configure(config):
    # The time limit each test runs under (pytest.ini) is this plugin's: without it a test whose
    # program never comes up would hold the run for ever.
    if not config.pluginmanager.hasplugin("timeout"):
        raise pytest.UsageError("the end-to-end tests need pytest-timeout (Debian package python3-pytest-timeout; "
                                "`bash scripts/install-deps.sh --test` installs it)")


# pytest-timeout stops a test's clock at its first failure, so what runs after it (the teardown that
# closes the desktop and the servers) would have no limit; it gets this long of its own.
AFTER_FAILURE_LIMIT = 120


@pytest.hookimpl(trylast=True)
def pytest_exception_interact(node):
    if isinstance(node, pytest.Item):
        from pytest_timeout import Settings

        node.config.pluginmanager.hook.pytest_timeout_set_timer(
            item=node, settings=Settings(AFTER_FAILURE_LIMIT, "signal", False))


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
