"""The update service in the real program, against a local HTTPS update server with its own
certificate authority and signing key: start-up pass, manual checks, failures, install. These run
the update tests' own build, which takes the server and key from the environment; the program users
run takes them from nowhere but its build."""

import contextlib
import stat
import threading
from pathlib import Path

import pytest
from selenium.common.exceptions import WebDriverException

import harness
from harness import Program, newer_version, program_version, wait_for
from testkit.dashboard import dash, started
from testkit.update_server import ENDPOINT, RefusingProxy, Route, SigningKey, UpdateSite, installer_script

USERS_BUILD = harness.BINARY


@pytest.fixture(autouse=True)
def update_test_build(monkeypatch):
    if not harness.UPDATE_TEST_BINARY.exists():
        pytest.fail(f"{harness.UPDATE_TEST_BINARY} is not built (scripts/test.sh builds it)")
    monkeypatch.setattr(harness, "BINARY", harness.UPDATE_TEST_BINARY)


@pytest.fixture
def site(tmp_path):
    s = UpdateSite(tmp_path)
    yield s
    s.server.close()


def listen(program, event="update-ready"):
    for label in ("main", "dashboard"):
        program.run_js(label, """
            window.__heard = [];
            await fernShell.listen(arguments[0], (e) => window.__heard.push(e.payload));
        """, event)


def heard(program, label):
    return program.run_js(label, "return window.__heard;")["ok"]


def start(desktop, site):
    return Program(desktop, env=site.env)


def start_after_first_pass(desktop, site):
    """Starts with nothing on offer and waits until the start-up pass has asked."""
    site.offer_nothing()
    program = start(desktop, site)
    wait_for(lambda: site.server.requested(ENDPOINT) >= 1, what="start-up check")
    return program


def test_startup_pass_downloads_announces_and_later_passes_reannounce_or_replace(desktop, site, tmp_path):
    _, payload = installer_script(tmp_path)
    release = threading.Event()
    # The answer is held until both pages listen, so they hear the start-up pass's event.
    download = site.publish("1.0.19", payload, before=lambda: release.wait(30))
    program = start(desktop, site)
    try:
        assert program.invoke("main", "pending_update") == {"ok": None}
        listen(program)
        release.set()
        for label in ("main", "dashboard"):
            wait_for(lambda: heard(program, label) == ["1.0.19"], what=f"update-ready in {label}")
        assert program.invoke("dashboard", "pending_update") == {"ok": "1.0.19"}
        assert site.server.requested(download) == 1
        assert all(accept == "application/octet-stream"
                   for path, accept in site.server.requests if path == download)

        # A later pass finding the same version announces it again without downloading it.
        assert program.invoke("dashboard", "check_for_updates") == {"ok": "1.0.19"}
        for label in ("main", "dashboard"):
            wait_for(lambda: heard(program, label) == ["1.0.19", "1.0.19"], what=f"second event in {label}")
        assert site.server.requested(download) == 1

        newer = site.publish("1.0.20", payload + b"# 1.0.20\n")
        assert program.invoke("main", "check_for_updates") == {"ok": "1.0.20"}
        for label in ("main", "dashboard"):
            wait_for(lambda: heard(program, label)[-1:] == ["1.0.20"], what=f"1.0.20 in {label}")
        assert site.server.requested(newer) == 1
        assert program.invoke("main", "pending_update") == {"ok": "1.0.20"}
    finally:
        program.close()


NOTHING_NEWER, COULD_NOT_TELL = "nothing newer", "could not tell"


def failed_pass_cases(site, tmp_path):
    """(why, what the server does, whether a manual check could tell there is nothing newer)."""
    _, payload = installer_script(tmp_path)
    other_key = SigningKey(tmp_path / "other-key")
    old_release = payload + b"# 1.0.10\n"
    return [
        ("no update", lambda: site.offer_nothing(), NOTHING_NEWER),
        ("older version", lambda: site.publish("1.0.17", payload), NOTHING_NEWER),
        ("running version", lambda: site.publish("1.0.18", payload), NOTHING_NEWER),
        ("download answers 404", lambda: site.publish("1.0.19", payload, download_status=404), COULD_NOT_TELL),
        ("bad signature", lambda: site.publish("1.0.19", payload, signature=site.key.sign(payload + b"x")),
         COULD_NOT_TELL),
        ("signed with another key",
         lambda: site.publish("1.0.19", payload, signature=other_key.sign(payload, trusted="version:1.0.19")),
         COULD_NOT_TELL),
        # The installer and its signature are genuine, only the version offered is not: a downgrade.
        ("an old release's signed installer offered as newer",
         lambda: site.publish("1.0.99", old_release, signature=site.signed("1.0.10", old_release)), COULD_NOT_TELL),
        ("a signed comment naming no version",
         lambda: site.publish("1.0.99", payload, signature=site.key.sign(payload, trusted="timestamp:1762075800")),
         COULD_NOT_TELL),
        ("platform missing", lambda: site.publish("1.0.19", payload, platform="windows-x86_64"), COULD_NOT_TELL),
        ("not a manifest", lambda: site.server.set(ENDPOINT, Route(200, b"<html>")), COULD_NOT_TELL),
        ("server error", lambda: site.server.set(ENDPOINT, Route(500, b"{}")), COULD_NOT_TELL),
    ]


def test_failed_passes_store_nothing_and_send_nothing(desktop, site, tmp_path):
    record, _ = installer_script(tmp_path)
    program = start_after_first_pass(desktop, site)
    try:
        listen(program)
        for why, arrange, found in failed_pass_cases(site, tmp_path):
            arrange()
            asked = site.server.requested(ENDPOINT)
            answer = program.invoke("main", "check_for_updates")
            # A pass that could not tell says so (a rejection with its reason), never "nothing new".
            if found == NOTHING_NEWER:
                assert answer == {"ok": None}, why
            else:
                assert answer.get("err"), (why, answer)
            assert site.server.requested(ENDPOINT) == asked + 1, why
            assert program.invoke("dashboard", "pending_update") == {"ok": None}, why
        assert heard(program, "main") == [] and heard(program, "dashboard") == []
        assert program.invoke("main", "install_update") == {"err": "No update downloaded"}
        assert not record.exists()
    finally:
        program.close()


def test_two_quick_manual_checks_both_answer(desktop, site, tmp_path):
    _, payload = installer_script(tmp_path)
    program = start_after_first_pass(desktop, site)
    try:
        # Each check is held until the other has arrived too: they must run side by side.
        both = threading.Barrier(2, timeout=15)
        site.publish("1.0.19", payload, before=both.wait)
        answers = program.run_js("dashboard", """
            return await Promise.all([fernShell.invoke('check_for_updates'),
                                      fernShell.invoke('check_for_updates')]);
        """)
        assert answers == {"ok": ["1.0.19", "1.0.19"]}
    finally:
        program.close()


def test_install_with_nothing_waiting_rejects(desktop, site):
    program = start_after_first_pass(desktop, site)
    try:
        assert program.invoke("main", "install_update") == {"err": "No update downloaded"}
    finally:
        program.close()


def test_install_hands_over_to_the_installer_and_ends_with_code_0(desktop, site, tmp_path, monkeypatch):
    record, payload = installer_script(tmp_path)
    # The driver starts this wrapper, which keeps the program's exit code for the test.
    exit_code = tmp_path / "exit-code"
    wrapper = tmp_path / "fernstroll-wrapper"
    wrapper.write_text(f'#!/bin/sh\n"{harness.BINARY}" "$@"\necho $? > "{exit_code}"\n')
    wrapper.chmod(wrapper.stat().st_mode | stat.S_IXUSR)
    monkeypatch.setattr(harness, "BINARY", wrapper)

    site.publish("1.0.19", payload)
    temp = tmp_path / "tmp"
    temp.mkdir()
    program = Program(desktop, env={**site.env, "TMPDIR": str(temp)})
    try:
        wait_for(lambda: program.invoke("main", "pending_update") == {"ok": "1.0.19"}, timeout=20,
                 what="the start-up download")
        # A few seconds counted since the last save: the install must save them before it ends.
        screen_secs = "return (await window.fs.getConfig()).life.screenSec;"
        desktop.run(["xdotool", "mousemove", "700", "500"])
        held = wait_for(lambda: program.run_js("main", screen_secs)["ok"] >= 2 and
                        program.run_js("main", screen_secs)["ok"], what="seconds counted")
        # The program may end before the driver hears back from the page.
        with contextlib.suppress(WebDriverException):
            program.page("dashboard").execute_script("fernShell.invoke('install_update'); return true;")
        wait_for(exit_code.exists, timeout=15, what="the program to end")
        assert exit_code.read_text().strip() == "0"
        assert desktop.read_json("config.json")["life"]["screenSec"] >= held
        wait_for(record.exists, timeout=10, what="the installer to run")
        assert record.read_text().strip() == "--passive"
        # Once the installer has run, nothing of it is left in the temporary folder.
        wait_for(lambda: list(temp.glob("fernstroll-update-*")) == [], timeout=10, what="the staged installer removed")
    finally:
        program.close()


def test_install_stages_in_the_private_folder_when_others_may_change_the_temporary_one(desktop, site, tmp_path):
    # Another user could rename the staging folder in it and put an installer of their own there.
    temp = tmp_path / "tmp"
    temp.mkdir()
    temp.chmod(0o777)
    record = tmp_path / "installer-ran"
    site.publish("1.0.19", f'#!/bin/sh\necho "$0 $*" > "{record}.part"\nmv "{record}.part" "{record}"\n'.encode())
    program = Program(desktop, env={**site.env, "TMPDIR": str(temp)})
    try:
        wait_for(lambda: program.invoke("main", "pending_update") == {"ok": "1.0.19"}, timeout=20,
                 what="the start-up download")
        with contextlib.suppress(WebDriverException):
            program.page("dashboard").execute_script("fernShell.invoke('install_update'); return true;")
        wait_for(record.exists, timeout=15, what="the installer to run")
        installer, args = record.read_text().strip().split(" ", 1)
        private = (Path(desktop.env["XDG_CACHE_HOME"]) / "com.fernstroll.app" / "update").resolve()
        assert Path(installer).parent.parent == private
        assert Path(installer).parent.name.startswith("fernstroll-update-")
        assert args == "--passive"
        assert stat.S_IMODE(private.stat().st_mode) == 0o700
        wait_for(lambda: list(private.iterdir()) == [], timeout=10, what="the staged installer removed")
        assert list(temp.iterdir()) == []
    finally:
        program.close()


def compiled_in_host():
    cache = (USERS_BUILD.parent / "CMakeCache.txt").read_text()
    return next(line.split("=", 1)[1] for line in cache.splitlines() if line.startswith("FERN_UPDATE_HOST:"))


def test_the_users_build_ignores_the_update_server_and_key_of_the_environment(desktop, site, tmp_path,
                                                                             monkeypatch):
    # Everything a test build would follow: a newer version signed with the environment's key on the
    # environment's server, reached directly. The user's build must ask its own host, through the
    # proxy that refuses every tunnel, and never this server.
    _, payload = installer_script(tmp_path)
    site.publish("1.0.19", payload)
    proxy = RefusingProxy()
    monkeypatch.setattr(harness, "BINARY", USERS_BUILD)
    program = Program(desktop, env={**site.env, "https_proxy": proxy.url})
    try:
        wait_for(lambda: proxy.asked() or site.server.requests, what="the start-up check")
        assert site.server.requests == []
        # The proxy refused the tunnel: the check says it could not reach its server.
        assert program.invoke("dashboard", "check_for_updates")["err"].startswith("update server not reached")
        assert len(proxy.asked()) >= 2
        assert set(proxy.asked()) == {f"{compiled_in_host()}:443"}
        assert site.server.requests == []
        assert program.invoke("main", "pending_update") == {"ok": None}
    finally:
        program.close()
        proxy.close()


# The dashboard's update controls (Settings' check and the sidebar's card) against the server.
LATEST = "You're on the latest version."
COULD_NOT_CHECK = "Couldn't check just now — try again."
STATUS = "return document.getElementById('upNowStatus').textContent"


def check_now(program):
    """Clicks "Check now" and answers the status it ends with."""
    dash(program, "document.getElementById('upNowBtn').click();")
    wait_for(lambda: dash(program, "return document.getElementById('upNowBtn').disabled") is False
             and dash(program, STATUS) != "Checking for the latest version…", timeout=20, what="the check")
    assert dash(program, "return document.getElementById('upNowBtn').textContent") == "Check now"
    return dash(program, STATUS)


def test_check_now_says_latest_only_after_a_pass_that_could_tell(desktop, site, tmp_path):
    program = start_after_first_pass(desktop, site)
    try:
        started(program)
        expected = {NOTHING_NEWER: LATEST, COULD_NOT_TELL: COULD_NOT_CHECK}
        for why, arrange, found in failed_pass_cases(site, tmp_path):
            arrange()
            assert check_now(program) == expected[found], why
        # The server gone altogether: nothing answers at its address.
        site.server.close()
        assert check_now(program) == COULD_NOT_CHECK
        assert dash(program, "return document.getElementById('dashUp').hidden") is True
    finally:
        program.close()


def test_update_controls_against_a_local_update_server(desktop, site, tmp_path):
    program = start_after_first_pass(desktop, site)
    try:
        started(program)
        assert check_now(program) == LATEST
        assert dash(program, "return document.getElementById('dashUp').hidden") is True

        # Nothing downloaded yet: the install is refused and the button comes back.
        dash(program, "document.getElementById('dashUpBtn').click();")
        assert wait_for(lambda: dash(program, "return document.getElementById('dashUpBtn').textContent")
                        == "Update & restart")

        _, payload = installer_script(tmp_path)
        newer = newer_version(program_version())
        site.publish(newer, payload)
        ready = f'Update ready (v{newer}) — hit "Update & restart" in the sidebar.'
        assert check_now(program) == ready
        assert wait_for(lambda: dash(program, "return document.getElementById('dashUp').hidden") is False,
                        what="update card")
        assert dash(program, "return document.getElementById('dashUpV').textContent") == \
            f"Version {newer} is downloaded"
        # A version that waits is still the answer when a later pass cannot reach anything.
        site.server.set(ENDPOINT, Route(500, b"{}"))
        assert check_now(program) == ready
        site.server.close()
        assert check_now(program) == ready
    finally:
        program.close()
