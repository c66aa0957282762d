#!/usr/bin/env python3
"""A strip of what the pill shows through its pulse, to look at: the pill's window read from the X
server as fast as it goes for a little over one cycle of the stage's pulse, each frame labelled with
its time since the first, side by side in one PNG per stage (and per build with --baseline).

    /usr/bin/python3 bench/pulse_frames.py [--stages nag,warning,critical,insane,update]
        [--baseline OLD-BINARY] [--out /tmp/pulse-frames] [--seconds 1.0]
"""

import argparse
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))
sys.path.insert(0, str(HERE))
from harness import BINARY, Desktop, wait_for  # noqa: E402
from benchkit import STAGES, fern_case, painted, pill_window  # noqa: E402


def frames(case, seconds, folder):
    """(seconds since the first, PNG path) of each frame read during `seconds`."""
    desktop = Desktop(compositor=True)
    try:
        proc = case(desktop, folder)
        window = wait_for(lambda: pill_window(desktop, proc.pid), timeout=30, interval=0.05, what="pill")
        wait_for(lambda: painted(desktop, window), timeout=30, interval=0.05, what="first paint")
        time.sleep(3)  # the stage climbs and the pulse starts
        dumps = []
        start = time.monotonic()
        while time.monotonic() - start < seconds:
            at = time.monotonic() - start
            dump = subprocess.run(["xwd", "-silent", "-id", window], env=desktop.env, capture_output=True).stdout
            dumps.append((at, dump))
        out = []
        for i, (at, dump) in enumerate(dumps):
            png = folder / f"f{i:03}.png"
            subprocess.run(["convert", "xwd:-", "-alpha", "off", str(png)], input=dump, check=True)
            out.append((at, png))
        return out
    finally:
        desktop.close()


def strip(shots, path, title):
    args = []
    for at, png in shots:
        args += ["-label", f"{at * 1000:.0f} ms", str(png)]
    subprocess.run(["montage", *args, "-tile", "x2", "-geometry", "+2+2", "-title", title, str(path)], check=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--stages", default="nag,warning,critical,insane,update")
    ap.add_argument("--baseline")
    ap.add_argument("--out", default="/tmp/pulse-frames")
    ap.add_argument("--seconds", type=float, default=1.0)
    a = ap.parse_args()
    out = Path(a.out)
    out.mkdir(parents=True, exist_ok=True)
    builds = [("new", BINARY)] + ([("old", Path(a.baseline))] if a.baseline else [])
    for stage in a.stages.split(","):
        for name, binary in builds:
            case = (fern_case(update=True, binary=binary) if stage == "update"
                    else fern_case(config=STAGES[stage], binary=binary))
            with tempfile.TemporaryDirectory(prefix="fern-frames-") as folder:
                shots = frames(case, a.seconds, Path(folder))
                path = out / f"{stage}-{name}.png"
                strip(shots, path, f"{stage} ({name} build): {len(shots)} frames in {a.seconds} s")
                print(path, flush=True)


if __name__ == "__main__":
    main()
