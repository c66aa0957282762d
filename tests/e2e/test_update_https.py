"""The update service's HTTPS client against a local server: trust only through SSL_CERT_FILE,
HTTPS only also after redirects, and a bounded body."""

import os
import pathlib
import subprocess

import pytest

from testkit.update_server import Route, UpdateServer

ROOT = pathlib.Path(__file__).resolve().parents[2]
PROBE = ROOT / "build" / "native" / "update" / "fern_update_fetch"


@pytest.fixture
def server(tmp_path):
    s = UpdateServer(tmp_path)
    yield s
    s.close()


def fetch_measured(url: str, max_bytes: int, ca_file=None):
    """The probe's answer and its own peak memory in KiB."""
    env = {k: v for k, v in os.environ.items() if k not in ("SSL_CERT_FILE", "SSL_CERT_DIR")}
    if ca_file:
        env["SSL_CERT_FILE"] = str(ca_file)
    proc = subprocess.Popen([str(PROBE), url, str(max_bytes)], env=env, stdout=subprocess.PIPE, text=True)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)  # this child's usage alone, not every earlier child's
    proc.returncode = os.waitstatus_to_exitcode(status)
    assert proc.returncode == 0
    return out.strip(), usage.ru_maxrss


def fetch(url: str, max_bytes: int, ca_file=None) -> str:
    return fetch_measured(url, max_bytes, ca_file)[0]


@pytest.fixture(autouse=True)
def need_probe():
    if not PROBE.exists():
        pytest.fail(f"{PROBE} is not built (run scripts/build.sh)")


def test_trusts_the_test_certificate_only_through_ssl_cert_file(server):
    server.set("/file", Route(200, b"x" * 1000))
    assert fetch(server.url("/file"), 4096, server.cert) == "status 200 bytes 1000"
    assert fetch(server.url("/file"), 4096).startswith("error ")  # self-signed, not trusted


def test_follows_https_redirects_and_refuses_plain_http(server):
    server.set("/file", Route(200, b"payload"))
    server.set("/moved", Route(302, headers={"Location": server.url("/file")}))
    server.set("/downgrade", Route(302, headers={"Location": f"http://{server.host}/file"}))
    assert fetch(server.url("/moved"), 4096, server.cert) == "status 200 bytes 7"
    assert fetch(server.url("/downgrade"), 4096, server.cert).startswith("error ")
    assert server.requested("/file") == 1
    assert fetch(f"http://{server.host}/file", 4096, server.cert).startswith("error ")


def test_error_status_is_answered_not_followed(server):
    assert fetch(server.url("/missing"), 4096, server.cert) == "status 404 bytes 9"


@pytest.mark.parametrize("route", [
    Route(200, endless=True),                     # no length, never ends
    Route(200, b"y" * (2 << 20)),                 # declared length over the bound
])
def test_a_body_over_the_bound_fails_without_filling_memory(server, route):
    server.set("/big", route)
    answer, peak_kib = fetch_measured(server.url("/big"), 1 << 20, server.cert)
    assert answer == "error response larger than 1048576 bytes"
    # The probe's peak memory stays far below what the endless body would have taken.
    assert peak_kib < 200 * 1024
