"""How long the run command takes from a fresh clone to the pill on screen, for this tree and for
another commit (by default the one before the run command built the program alone), alternating,
each in a clone of its own with the Debian packages already installed; then the same command again
in the same clone with nothing changed.

    python3 bench/first_run_bench.py [--other REV] [--rounds 3] [--cores 0-3]

Prints each run's seconds, the medians and the ratio of this tree's to the other's."""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]


def clone(rev, into):
    subprocess.run(["git", "clone", "-q", str(ROOT), str(into)], check=True)
    subprocess.run(["git", "-C", str(into), "checkout", "-q", rev], check=True)


def pill_on_screen(env):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Fernstroll"], env=env,
                           capture_output=True, text=True)
    return bool(found.stdout.split())


def time_to_pill(tree, cores, log, timeout=3600):
    """Seconds from `bash scripts/run.sh` in `tree` to the pill's window, on a display of its own
    with folders of its own (so no instance elsewhere takes the launch)."""
    place = Path(tempfile.mkdtemp(prefix="fernstroll-first-run-"))
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        display = ":" + f.readline().strip()
    runtime = place / "run"
    runtime.mkdir(mode=0o700)
    # The program's start-up update check stays on this machine (a proxy on a closed port refuses
    # it); npm alone goes out, to fetch the page tooling.
    shim = place / "bin"
    shim.mkdir()
    (shim / "npm").write_text(f"#!/bin/sh\nunset https_proxy\nexec {shutil.which('npm')} \"$@\"\n")
    (shim / "npm").chmod(0o755)
    env = {**os.environ, "PATH": f"{shim}:{os.environ['PATH']}", "DISPLAY": display, "HOME": str(place),
           "XDG_RUNTIME_DIR": str(runtime),
           "XDG_DATA_HOME": str(place / "data"), "XDG_CONFIG_HOME": str(place / "config"),
           "XDG_CACHE_HOME": str(place / "cache"), "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent",
           "NO_AT_BRIDGE": "1", "https_proxy": "http://127.0.0.1:9"}
    env.pop("WAYLAND_DISPLAY", None)
    started = time.monotonic()
    run = subprocess.Popen(["taskset", "-c", cores, "bash", "scripts/run.sh", "--minimized"], cwd=tree, env=env,
                           stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        while not pill_on_screen(env):
            if run.poll() is not None:
                raise SystemExit(f"the run command in {tree} ended ({run.returncode}) before the pill showed")
            if time.monotonic() - started > timeout:
                raise SystemExit(f"no pill after {timeout} s in {tree}")
            time.sleep(0.2)
        return time.monotonic() - started
    finally:
        if run.poll() is None:
            os.killpg(run.pid, signal.SIGTERM)
            try:
                run.wait(timeout=15)
            except subprocess.TimeoutExpired:
                os.killpg(run.pid, signal.SIGKILL)
                run.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(place, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--other", default="bd9e6fe")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--cores", default="0-3")
    args = parser.parse_args()
    this = subprocess.run(["git", "-C", str(ROOT), "rev-parse", "--short", "HEAD"], check=True,
                          capture_output=True, text=True).stdout.strip()
    work = Path(tempfile.mkdtemp(prefix="fernstroll-clones-"))
    first = {this: [], args.other: []}
    again = {this: [], args.other: []}
    # The run commands' output stays in `work` when one fails.
    for round_ in range(1, args.rounds + 1):
        for rev in (this, args.other):
            tree = work / f"{rev}-{round_}"
            clone(rev, tree)
            with open(work / f"{rev}-{round_}.log", "w") as log:
                first[rev].append(time_to_pill(tree, args.cores, log))
                again[rev].append(time_to_pill(tree, args.cores, log))
            print(f"round {round_} {rev}: fresh clone {first[rev][-1]:7.1f} s, again {again[rev][-1]:5.1f} s",
                  flush=True)
            shutil.rmtree(tree, ignore_errors=True)
    shutil.rmtree(work, ignore_errors=True)
    for rev in (this, args.other):
        print(f"{rev}: median fresh clone {statistics.median(first[rev]):7.1f} s, "
              f"median again {statistics.median(again[rev]):5.1f} s")
    print(f"fresh clone, {this} / {args.other}: "
          f"{statistics.median(first[this]) / statistics.median(first[args.other]):.2f}")


if __name__ == "__main__":
    main()
