"""Installed like a desktop program: the user install into a fresh HOME, found and started through
its desktop entry the way a desktop's menu starts it, launch at login following the installed copy,
the second launch from the menu, the removal; and the Debian package built from the tree."""

import configparser
import contextlib
import json
import os
import re
import shlex
import shutil
import signal
import socket
import subprocess
import threading
import time
from pathlib import Path

import pytest

import harness
from harness import ROOT, Desktop, Program, dashboard_shown, program_version, wait_for

PYTHON = "/usr/bin/python3"
ID = "com.fernstroll.app"
DOC_DIR = Path("doc") / "fernstroll"

# What a desktop's menu does with an entry.
LAUNCH = """
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
if info is None:
    sys.exit("not an entry GIO would show or start")
info.launch([], None)
"""


def entry_keys(path):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read_string(Path(path).read_text())
    return dict(parser["Desktop Entry"])


def exec_argv(path):
    """The Exec line as a session splits it (the paths here need no key-file escapes)."""
    return shlex.split(entry_keys(path)["Exec"])


def png_size(path):
    head = Path(path).read_bytes()[:24]
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def files_below(folder):
    """Every file below `folder` with its bytes, by path."""
    return {p: p.read_bytes() for p in Path(folder).rglob("*") if p.is_file()} if Path(folder).exists() else {}


def running(program):
    """Processes running `program` (its file may have been replaced since they started)."""
    pids = []
    for proc in Path("/proc").iterdir():
        try:
            exe = os.readlink(proc / "exe")
        except OSError:
            continue
        if exe in (str(program), f"{program} (deleted)"):
            pids.append(int(proc.name))
    return pids


@pytest.fixture
def new_user():
    """A desktop whose user has a fresh HOME (with a space in it, so every path the install writes
    must be quoted) and the XDG folders at their defaults."""
    desktop = Desktop()
    home = desktop.root / "new user"
    home.mkdir(mode=0o700)
    for key in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
        del desktop.env[key]
    desktop.env.update(HOME=str(home), NO_AT_BRIDGE="1")
    desktop.home = home
    yield desktop
    program = home / ".local" / "bin" / "fernstroll"
    for pid in running(program):
        os.kill(pid, signal.SIGKILL)
    desktop.close()


def install(desktop, *args):
    # The build type the test command built with, so the install's build finds build/ as it is.
    env = dict(desktop.env, **{k: os.environ[k] for k in ("BUILD_TYPE",) if k in os.environ})
    done = subprocess.run(["bash", "scripts/install.sh", *args], cwd=ROOT, env=env,
                          capture_output=True, text=True, timeout=900)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


def launch_from_menu(desktop, entry, env=None):
    # The program started inherits the launcher's output: a file, which nothing waits to close.
    log = desktop.root / "program.log"
    with open(log, "a") as out:
        done = subprocess.run([PYTHON, "-c", LAUNCH, str(entry)], env=env or desktop.env, stdout=out, stderr=out,
                              timeout=30)
    assert done.returncode == 0, log.read_text(errors="replace")


def test_user_install_from_the_menu_to_the_removal(new_user, monkeypatch):
    desktop = new_user
    home = desktop.home
    program = home / ".local" / "bin" / "fernstroll"
    share = home / ".local" / "share"
    entry = share / "applications" / f"{ID}.desktop"
    metainfo = share / "metainfo" / f"{ID}.metainfo.xml"
    autostart = home / ".config" / "autostart" / f"{ID}.desktop"
    installed_128 = share / "icons" / "hicolor" / "128x128" / "apps" / f"{ID}.png"
    data = share / ID

    # Started once from the build folder first: launch at login points into the clone.
    first = desktop.spawn([str(harness.BINARY), "--minimized"])
    wait_for(autostart.exists, timeout=20, what="the build's launch-at-login entry")
    assert exec_argv(autostart) == [str(harness.BINARY), "--minimized"]
    first.terminate()
    first.wait(timeout=10)

    said = install(desktop)
    assert str(program) in said and "--remove" in said
    assert os.access(program, os.X_OK)
    icons = sorted(share.glob(f"icons/hicolor/*/apps/{ID}.png"))
    sizes = {icon.parts[-3] for icon in icons}
    assert {"48x48", "128x128", "256x256"} <= sizes
    for icon in icons:
        assert "%dx%d" % png_size(icon) == icon.parts[-3]
    assert "License: OFL-1.1" in (share / DOC_DIR / "copyright").read_text()
    installed = files_below(share) | {program: program.read_bytes()}
    installed = {p: b for p, b in installed.items() if data not in p.parents}

    # The checkers the desktops' own tools use pass both files.
    for check in (["desktop-file-validate", str(entry)], ["appstreamcli", "validate", "--no-net", "--pedantic", str(metainfo)]):
        done = desktop.run(check)
        print(" ".join(check[:-1]), "->", done.returncode, done.stdout.strip(), done.stderr.strip())
        assert done.returncode == 0, done.stdout + done.stderr
    keys = entry_keys(entry)
    assert keys["Name"] == "Fernstroll" and keys["Icon"] == ID and "Utility" in keys["Categories"].split(";")
    assert exec_argv(entry) == [str(program)]
    meta = metainfo.read_text()
    assert f"<launchable type=\"desktop-id\">{ID}.desktop</launchable>" in meta
    assert f"<release version=\"{program_version()}\"" in meta

    # Started from the menu: the installed program runs, its windows carry the class the entry names,
    # and launch at login now names the installed copy.
    launch_from_menu(desktop, entry)
    pid = wait_for(lambda: running(program), timeout=20, what="the installed program")[0]
    wait_for(lambda: dashboard_shown(desktop, pid), timeout=30, what="the dashboard at the first start")
    windows = desktop.run(["xdotool", "search", "--pid", str(pid), "--name", "Fernstroll"]).stdout.split()
    classes = {desktop.run(["xprop", "-id", w, "WM_CLASS"]).stdout.strip() for w in windows}
    assert classes == {f'WM_CLASS(STRING) = "fernstroll", "{keys["StartupWMClass"]}"'}
    wait_for(lambda: autostart.exists() and exec_argv(autostart)[0] == str(program), what="autostart refreshed")
    assert exec_argv(autostart) == [str(program), "--minimized"]

    # Closed, the dashboard comes forward again when the menu's entry is chosen once more.
    dash = [w for w in windows if "1200x800" in desktop.run(["xdotool", "getwindowgeometry", w]).stdout]
    desktop.run(["xdotool", "windowactivate", "--sync", dash[-1]])
    desktop.run(["xdotool", "key", "alt+F4"])
    wait_for(lambda: not dashboard_shown(desktop, pid), what="the dashboard hidden")
    launch_from_menu(desktop, entry)
    wait_for(lambda: dashboard_shown(desktop, pid), what="the dashboard brought forward")
    assert running(program) == [pid]

    # Installed again while it runs, a spoilt copy is replaced whole; the running one runs on.
    entry.write_text("[Desktop Entry]\nName=spoilt\n")
    icons[0].unlink()
    install(desktop)
    now = files_below(share) | {program: program.read_bytes()}
    assert {p: b for p, b in now.items() if data not in p.parents} == installed
    assert running(program) == [pid]
    os.kill(pid, signal.SIGTERM)
    wait_for(lambda: not running(program), what="the program's end")

    # The installed copy's launch at login leaves the theme's icons to the install: switched off, the
    # entry goes and the icon stays; switched on again, it names the installed copy.
    monkeypatch.setattr(harness, "BINARY", program)
    driven = Program(desktop)
    try:
        assert driven.invoke("dashboard", "set_autostart", {"enable": False}) == {"ok": False}
        assert not autostart.exists() and installed_128.read_bytes() == installed[installed_128]
        assert driven.invoke("dashboard", "set_autostart", {"enable": True}) == {"ok": True}
    finally:
        driven.close()
    assert exec_argv(autostart) == [str(program), "--minimized"]

    # Removed: nothing the install put in place is left, nor the launch-at-login entry naming it;
    # the user's data stays, and the removal says where.
    kept = files_below(data)
    assert data / "config.json" in kept
    said = install(desktop, "--remove")
    assert str(data) in said
    assert [p for p in installed if p.exists()] == []
    assert not autostart.exists()
    assert files_below(data) == kept
    assert [p for p in home.rglob("*") if p.is_file() and data not in p.parents] == []


# Whether GIO would show an entry, the way a menu or a session's start at login asks.
LOADS = """
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
try:
    Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
except TypeError:  # the constructor answered none
    sys.exit(1)
"""


def gio_loads(desktop, entry):
    return subprocess.run([PYTHON, "-c", LOADS, str(entry)], env=desktop.env, capture_output=True).returncode == 0


def entry_value(path, key):
    """A key of a desktop entry as GLib reads it, its escapes undone."""
    import gi
    gi.require_version("GLib", "2.0")
    from gi.repository import GLib
    keys = GLib.KeyFile()
    keys.load_from_file(str(path), GLib.KeyFileFlags.NONE)
    return keys.get_string("Desktop Entry", key)


def stand_in(path, record):
    """A program at `path` that adds the words it was started with to `record`, one JSON line a start."""
    path.write_text(f"#!{PYTHON}\nimport json, sys\nwith open({str(record)!r}, 'a') as f:\n"
                    "    f.write(json.dumps(sys.argv) + '\\n')\n")
    path.chmod(0o755)


def starts(record):
    """The starts recorded so far, each once its line is whole."""
    text = record.read_text() if record.exists() else ""
    return [json.loads(line) for line in text[:text.rfind("\n") + 1].splitlines()]


SYSTEMD_AUTOSTART = Path("/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator")


def unit_command(exec_start):
    """An ExecStart= value's words as systemd reads them: after a ':' (no variables), words alone or in
    double quotes, with C escapes, and %% for one %."""
    assert exec_start.startswith(":"), exec_start
    words = re.findall(r'"((?:[^"\\]|\\.)*)"|(\S+)', exec_start[1:])
    unescape = lambda w: re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t", "r": "\r"}.get(m[1], m[1]), w)
    return [unescape(quoted or bare).replace("%%", "%") for quoted, bare in words]


# Homes holding what an Exec line has to quote or escape: GLib checks the program under the first
# word while "%" is still written "%%", GNU env takes any word with a "=" for a setting, and a word
# led by "-" is an option to some. The last two cannot stand in a desktop entry at all: entries are
# UTF-8, and a control character other than newline, tab and return has no escape.
WRITTEN = ["100%", 'say "hi"', "$HOME", "`id`", "$(id)", "new user", "it's", "a=b 100%", "x%=y",
           "--minimized=1%", "new\nline", "tab\there", "cr\rhere"]
UNWRITABLE = [os.fsdecode(b"caf\xe9"), "bell\x07"]


@pytest.mark.parametrize("home_name", WRITTEN + UNWRITABLE)
def test_both_entries_load_and_start_under_glib_whatever_the_home_holds(home_name):
    desktop = Desktop()
    home = desktop.root / home_name
    home.mkdir(mode=0o700)
    for key in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
        del desktop.env[key]
    desktop.env.update(HOME=str(home), NO_AT_BRIDGE="1")
    program = home / ".local" / "bin" / "fernstroll"
    entry = home / ".local" / "share" / "applications" / f"{ID}.desktop"
    autostart = home / ".config" / "autostart" / f"{ID}.desktop"
    # Whatever an entry starts records itself, and so do the decoys a misread Exec would run instead.
    record = desktop.root / "started.jsonl"
    decoys = desktop.root / "decoys"
    decoys.mkdir()
    for decoy in ("--minimized", "sh", "env"):
        stand_in(decoys / decoy, record)
    decoyed = dict(desktop.env, PATH=f"{decoys}:{desktop.env['PATH']}")
    try:
        if home_name in UNWRITABLE:
            # The install says why in one line and puts nothing in place.
            env = dict(desktop.env, **{k: os.environ[k] for k in ("BUILD_TYPE",) if k in os.environ})
            done = subprocess.run(["bash", "scripts/install.sh"], cwd=ROOT, env=env, capture_output=True,
                                  text=True, errors="replace", timeout=60)
            print(done.stderr)
            assert done.returncode != 0 and len(done.stderr.splitlines()) == 1, done.stdout + done.stderr
            assert "menu entry cannot name" in done.stderr and done.stdout == ""
            assert list(home.iterdir()) == []

            # The program run from there writes no launch-at-login entry, says why, and its switch
            # does not read as on. WebDriver takes the path as UTF-8 text: a link of plain name leads there.
            program.parent.mkdir(parents=True)
            shutil.copy(harness.BINARY, program)
            link = desktop.root / "fernstroll"
            link.symlink_to(program)
            driven = Program(desktop, binary=link)
            try:
                log = desktop.root / "program.log"
                wait_for(lambda: "cannot be written in a desktop entry" in log.read_text(errors="replace"),
                         what="the reason on stderr")
                boot = "document.querySelector('[data-toggle=\"track:boot\"]')"
                shown = driven.run_js("dashboard", f"""{boot}.click();
                    for (let i = 0; i < 100 && {boot}.classList.contains('on'); i++) await new Promise((r) => setTimeout(r, 50));
                    return {boot}.classList.contains('on');""")
                assert shown == {"ok": False}
                assert driven.invoke("dashboard", "get_autostart") == {"ok": False}
            finally:
                driven.close()
            assert not autostart.exists()
            return

        install(desktop)
        launch_from_menu(desktop, entry)
        pid = wait_for(lambda: running(program), timeout=20, what="the installed program")[0]
        wait_for(lambda: autostart.exists() and entry_value(autostart, "TryExec") == str(program), timeout=20,
                 what="launch at login naming the installed copy")
        for written in (entry, autostart):
            done = desktop.run(["desktop-file-validate", str(written)])
            assert done.returncode == 0, done.stdout + done.stderr
        os.kill(pid, signal.SIGTERM)
        wait_for(lambda: not running(program), what="the program's end")

        # Each entry, launched as a menu and a session launch it, starts exactly the program with
        # exactly its arguments.
        real = program.with_name("fernstroll.real")
        program.rename(real)
        stand_in(program, record)
        for written, argv in ((entry, [str(program)]), (autostart, [str(program), "--minimized"])):
            record.unlink(missing_ok=True)
            launch_from_menu(desktop, written, env=decoyed)
            wait_for(record.exists, what=f"a start from {written.name}")
            assert starts(record) == [argv], written

        # systemd's generator turns the login entry into a unit whose command starts the same.
        if SYSTEMD_AUTOSTART.exists():
            units = desktop.root / "units"
            dirs = [units / d for d in ("normal", "early", "late")]
            for d in dirs:
                d.mkdir(parents=True)
            gen_env = dict(desktop.env, XDG_CONFIG_HOME=str(home / ".config"), XDG_CONFIG_DIRS=str(desktop.root / "none"))
            subprocess.run([str(SYSTEMD_AUTOSTART), *map(str, dirs)], env=gen_env, check=True, timeout=30,
                           capture_output=True)
            made = [u for u in units.glob("*/*.service") if u.is_file()]
            assert len(made) == 1, made
            line = next(l for l in made[0].read_text().splitlines() if l.startswith("ExecStart="))
            record.unlink()
            subprocess.run(unit_command(line[len("ExecStart="):]), env=decoyed, timeout=30, check=True)
            assert starts(record) == [[str(program), "--minimized"]], line
        else:
            print(f"not checked: systemd's autostart generator is not at {SYSTEMD_AUTOSTART}")

        # Once the program is gone, the session skips its login entry.
        assert gio_loads(desktop, autostart)
        program.unlink()
        assert not gio_loads(desktop, autostart)

        # The removal knows the login entry for the installed copy's, whatever its path holds.
        install(desktop, "--remove")
        assert not autostart.exists() and not entry.exists()
    finally:
        for pid in running(program):
            os.kill(pid, signal.SIGKILL)
        desktop.close()


# The package's own build, from nothing, runs in the setup of the first test that takes it: a few
# minutes of compiling on two cores. Its time limit comes first, with the build's output, and the
# test's own leaves room for the rest after it.
PACKAGE_BUILD_LIMIT = 720
needs_the_package = pytest.mark.timeout(PACKAGE_BUILD_LIMIT + 180)


@pytest.fixture(scope="module")
def package_deb():
    """The package's own build, made once: the .deb's path, as the build script's last line says."""
    done = subprocess.run(["bash", str(ROOT / "scripts" / "install-package.sh"), "--build-only"],
                          capture_output=True, text=True, timeout=PACKAGE_BUILD_LIMIT)
    assert done.returncode == 0, done.stdout + done.stderr[-4000:]
    return Path(done.stdout.splitlines()[-1])


@needs_the_package
def test_the_debian_package_is_clean_for_lintian_and_names_every_bundled_licence(package_deb, tmp_path):
    deb = package_deb
    arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True).stdout.strip()
    assert deb.name == f"fernstroll_{program_version()}-1_{arch}.deb" and deb.is_file()

    def field(name):
        return subprocess.run(["dpkg-deb", "--field", str(deb), name], capture_output=True, text=True,
                              check=True).stdout.strip()

    assert field("Package") == "fernstroll" and field("Version") == f"{program_version()}-1"
    assert re.fullmatch(r"[^<>]+ <[^@<>\s]+@[^@<>\s]+>", field("Maintainer")), field("Maintainer")
    listing = subprocess.run(["dpkg-deb", "--contents", str(deb)], capture_output=True, text=True,
                             check=True).stdout
    files = sorted(line.split()[-1] for line in listing.splitlines() if not line.startswith("d"))
    icons = [f for f in files if re.fullmatch(rf"\./usr/share/icons/hicolor/\d+x\d+/apps/{ID}\.png", f)]
    assert "./usr/share/icons/hicolor/128x128/apps/com.fernstroll.app.png" in icons
    assert sorted(["./usr/bin/fernstroll", f"./usr/share/applications/{ID}.desktop",
                   f"./usr/share/metainfo/{ID}.metainfo.xml", "./usr/share/man/man1/fernstroll.1.gz",
                   "./usr/share/doc/fernstroll/copyright", "./usr/share/doc/fernstroll/changelog.Debian.gz",
                   "./usr/share/lintian/overrides/fernstroll", *icons]) == files

    # Every dependency is a package of shared libraries the program links, none a -dev package,
    # besides the emoji font the pages draw their emoji with.
    depends = [d.strip().split()[0] for d in field("Depends").split(",")]
    print("Depends:", field("Depends"))
    # Debian 13 renamed the libraries whose interface holds a time_t (libgtk-3-0t64).
    named = {re.sub(r"t64$", "", d) for d in depends}
    assert {"libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "fonts-noto-color-emoji"} <= named
    for name in depends:
        assert not name.endswith("-dev"), name
        if name == "fonts-noto-color-emoji":
            continue
        owned = subprocess.run(["dpkg", "-L", name], capture_output=True, text=True).stdout
        assert re.search(r"/lib[^/\n]*\.so\.[0-9]", owned), f"{name} ships no shared library"

    # lintian, as a packager runs it, finds nothing worse than the notes the README names.
    linted = subprocess.run(["lintian", "--pedantic", "--display-info", str(deb)], capture_output=True,
                            text=True, timeout=600)
    print(linted.stdout)
    tags = [line for line in linted.stdout.splitlines() if re.match(r"[A-Z]: ", line)]
    assert [t for t in tags if t[0] in "EW"] == [] and linted.returncode == 0, linted.stdout + linted.stderr
    readme = (ROOT / "README.md").read_text()
    for tag in tags:
        assert tag.split()[2] in readme, f"the README does not name lintian's {tag}"

    # The copyright file the package holds names every package the bundles were made from.
    unpacked = tmp_path / "deb"
    subprocess.run(["dpkg-deb", "-x", str(deb), str(unpacked)], check=True)
    copyright_file = unpacked / "usr" / "share" / "doc" / "fernstroll" / "copyright"
    inputs = ROOT / "build-package" / "manifest" / "pages" / "bundled-inputs.json"
    checked = subprocess.run(["node", str(ROOT / "pages" / "check-copyright.mjs"), str(copyright_file), str(inputs)],
                             capture_output=True, text=True)
    assert checked.returncode == 0, checked.stdout + checked.stderr
    assert "node_modules/bezier-easing/src/index.js" in inputs.read_text()
    text = copyright_file.read_text()
    assert text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
    for name in ("fredoka", "nunito", "manrope"):
        assert re.search(rf"Files: node_modules/@fontsource-variable/{name}/\S+\.woff2\nCopyright: \d{{4}} .+\n"
                         r"License: OFL-1\.1\n", text), name
    man = subprocess.run(["man", "-l", str(unpacked / "usr/share/man/man1/fernstroll.1.gz")],
                         capture_output=True, text=True, env={**os.environ, "MANWIDTH": "80"}).stdout
    assert all(option in man for option in ("--minimized", "--version", "--help", "config.json"))


class ProxyProbe:
    """An HTTPS proxy that answers nothing and records each host a CONNECT asks for: the update
    client goes through it when https_proxy names it."""

    def __init__(self):
        self.asked = []
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(8)
        self.url = "http://127.0.0.1:%d" % self.server.getsockname()[1]
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.server.accept()
            except OSError:
                return
            with conn:
                first = conn.recv(4096).decode(errors="replace").split("\r\n")[0]
                self.asked.append(first)

    def close(self):
        # Closing alone leaves the thread in accept() for good; shutting the socket down ends it.
        with contextlib.suppress(OSError):
            self.server.shutdown(socket.SHUT_RDWR)
        self.server.close()


@needs_the_package
@pytest.mark.parametrize("packaged", [True, False], ids=["package build", "user build"])
def test_a_packaged_copy_leaves_updating_to_the_package_manager(package_deb, desktop, packaged):
    probe = ProxyProbe()
    binary = ROOT / "build-package" / "fernstroll" if packaged else None
    program = Program(desktop, env={"https_proxy": probe.url, "HTTPS_PROXY": probe.url}, binary=binary)
    try:
        assert program.invoke("dashboard", "update_mode") == {"ok": "package manager" if packaged else "self"}
        # Settings: one row saying who updates this copy in place of the checks, or the checks.
        rows = program.run_js("dashboard", """return ['upAutoRow', 'upIntRow', 'upNowRow', 'upSysRow']
            .map((id) => document.getElementById(id).hidden);""")["ok"]
        assert rows == ([True, True, True, False] if packaged else [False, False, False, True])
        note = program.run_js("dashboard", "return document.getElementById('upSysRow').innerText")["ok"]
        assert "updated by the system's package manager" in note
        # The pill's "Check for updates": a note without a button, or a check.
        chip = program.run_js("main", """document.querySelector('[data-act="checkupd"]').click();
            await new Promise((r) => setTimeout(r, 300));
            const row = document.getElementById('uprow');
            return [row.hidden, row.querySelector('.uprow-tx').textContent, row.querySelector('.uprow-btn').hidden];""")["ok"]
        assert chip == ([False, "Updated by your package manager", True] if packaged else [True, "Update ready", False])
        if packaged:
            # It never looks, so it never answers "nothing newer".
            for command in ("check_for_updates", "install_update"):
                assert program.invoke("dashboard", command) == {
                    "err": "This copy is updated by the system's package manager"}
            time.sleep(2)
            assert probe.asked == [], "the packaged copy reached for the update server"
        else:
            # The same probe sees the user's build's start-up check: the probe would have seen one.
            wait_for(lambda: probe.asked, timeout=20, what="the start-up update check through the proxy")
            assert probe.asked[0].startswith("CONNECT "), probe.asked
    finally:
        program.close()
        probe.close()
