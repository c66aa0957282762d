import pytest

from harness import Desktop, Program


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
