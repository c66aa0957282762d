"""A local HTTPS update server for the tests: self-signed certificate for 127.0.0.1, routes set
by the test, every request recorded. Also minisign keys and signatures made with the real tool."""

import base64
import http.server
import json
import pathlib
import socketserver
import ssl
import subprocess
import threading
import time


def make_certificate(folder: pathlib.Path) -> tuple[pathlib.Path, pathlib.Path]:
    cert, key = folder / "server.crt", folder / "server.key"
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
         "-keyout", str(key), "-out", str(cert)],
        check=True, capture_output=True)
    return cert, key


class Route:
    """What one path answers: a status, a body, extra headers; or an endless body. `before`, when
    given, runs before the answer (a test holds answers back with it)."""

    def __init__(self, status=200, body=b"", headers=None, endless=False, before=None):
        self.status, self.body, self.headers, self.endless = status, body, headers or {}, endless
        self.before = before


class UpdateServer:
    def __init__(self, folder: pathlib.Path):
        self.cert, self.key = make_certificate(folder)
        self.routes: dict[str, Route] = {}
        self.requests: list[tuple[str, str]] = []  # (path, Accept)
        self._lock = threading.Lock()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                with server._lock:
                    server.requests.append((self.path, self.headers.get("Accept", "")))
                    route = server.routes.get(self.path, Route(404, b"not found"))
                if route.before:
                    route.before()
                self.send_response(route.status)
                for name, value in route.headers.items():
                    self.send_header(name, value)
                if route.endless:
                    self.send_header("Connection", "close")
                    self.end_headers()
                    self._endless()
                    return
                self.send_header("Content-Length", str(len(route.body)))
                self.end_headers()
                self.wfile.write(route.body)

            def _endless(self):
                # Bounded in time and size, so a client that never stops cannot keep us busy.
                chunk, deadline, sent = b"\0" * 65536, time.monotonic() + 30, 0
                try:
                    while time.monotonic() < deadline and sent < (4 << 30):
                        self.wfile.write(chunk)
                        sent += len(chunk)
                except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                    pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.cert, self.key)
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        # An accept that finds the connection gone would otherwise wait for the next one, and
        # close() with it, for good.
        self.httpd.socket.settimeout(1)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.host = f"127.0.0.1:{self.port}"
        self._thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self._thread.start()

    def url(self, path: str) -> str:
        return f"https://{self.host}{path}"

    def set(self, path: str, route: Route):
        with self._lock:
            self.routes[path] = route

    def requested(self, path: str) -> int:
        with self._lock:
            return sum(1 for p, _ in self.requests if p == path)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class RefusingProxy:
    """An HTTPS proxy that tunnels nothing: it records the host and port each CONNECT asks for and
    refuses it, so a client pointed at it shows where it would have gone."""

    def __init__(self):
        self.targets: list[str] = []
        self._lock = threading.Lock()
        proxy = self

        class Handler(socketserver.StreamRequestHandler):
            def handle(self):
                request = self.rfile.readline(4096).decode("latin-1").split()
                while self.rfile.readline(4096) not in (b"\r\n", b"\n", b""):
                    pass
                if len(request) >= 2 and request[0] == "CONNECT":
                    with proxy._lock:
                        proxy.targets.append(request[1])
                self.wfile.write(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")

        self.server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def asked(self) -> list[str]:
        with self._lock:
            return list(self.targets)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class SigningKey:
    """A minisign key pair without a password, made by the minisign tool."""

    def __init__(self, folder: pathlib.Path):
        folder.mkdir(parents=True, exist_ok=True)
        self.folder = folder
        self.public, self.secret = folder / "key.pub", folder / "key.sec"
        subprocess.run(["minisign", "-G", "-W", "-p", str(self.public), "-s", str(self.secret)],
                       check=True, capture_output=True, stdin=subprocess.DEVNULL)

    def public_base64(self) -> str:
        return base64.b64encode(self.public.read_bytes()).decode()

    def sign(self, data: bytes, legacy: bool = False, trusted: str = "test") -> str:
        """The signature file's text, base64-encoded as the update manifest carries it; `trusted` is
        its trusted comment, which the release steps make name the version ("version:1.0.19")."""
        target = self.folder / "payload"
        target.write_bytes(data)
        subprocess.run(["minisign", "-S", *(["-l"] if legacy else []), "-s", str(self.secret),
                        "-m", str(target), "-x", str(target) + ".sig", "-t", trusted],
                       check=True, capture_output=True, stdin=subprocess.DEVNULL)
        return base64.b64encode((self.folder / "payload.sig").read_bytes()).decode()


def manifest(version: str, url: str, signature: str, platform: str = "linux-x86_64") -> bytes:
    return json.dumps({
        "version": version, "notes": "Test release", "pub_date": "2026-11-02T09:30:00Z",
        "platforms": {platform: {"url": url, "signature": signature}},
    }).encode()


# Where the program asks for the update manifest.
ENDPOINT = "/api/fernstroll/update"


class UpdateSite:
    """The test's update server and signing key, and the environment that points the program at them."""

    def __init__(self, folder):
        self.server = UpdateServer(folder)
        self.key = SigningKey(folder / "key")
        # The server is reached directly, not through the desktop's refusing proxy.
        self.env = {"FERN_UPDATE_HOST": self.server.host, "FERN_UPDATE_PUBKEY": self.key.public_base64(),
                    "SSL_CERT_FILE": str(self.server.cert), "no_proxy": "127.0.0.1"}

    def publish(self, version, payload, signature=None, download_status=200, platform="linux-x86_64",
                before=None):
        path = f"/download/{version}"
        sig = signature if signature is not None else self.signed(version, payload)
        self.server.set(ENDPOINT, Route(200, manifest(version, self.server.url(path), sig, platform),
                                        before=before))
        self.server.set(path, Route(download_status, payload))
        return path

    def signed(self, version, payload):
        """Signed as the release steps sign: the trusted comment names the version."""
        return self.key.sign(payload, trusted=f"timestamp:1762075800\tfile:fernstroll.tar.gz\tversion:{version}")

    def offer_nothing(self):
        self.server.set(ENDPOINT, Route(204))


def installer_script(folder):
    """An installer that records its arguments, so the test sees it ran and how."""
    record = folder / "installer-ran"
    return record, f'#!/bin/sh\necho "$@" > "{record}.part"\nmv "{record}.part" "{record}"\n'.encode()
