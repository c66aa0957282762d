#!/usr/bin/env python3
"""Counted seconds lost at an update's install. Each round starts the update tests' build (which
takes its update server from the environment) against a local HTTPS server offering a newer
signed installer, counts for a random while with a tracked window in front and the pointer moving,
reads the screen seconds the pill holds in memory, then installs the update as the dashboard's
button does. Once the program has ended and the installer has run, the files must hold every
second counted: the settings' screen seconds at least what the pill held, and the usage as many
seconds of the window in front as the screen seconds grew by.

    /usr/bin/python3 bench/update_install_loss.py [--rounds 5] [--seed 1] [--longest 45]

Prints each round's figures and the median and maximum lost; exits 1 when a round lost any.
"""

import argparse
import contextlib
import random
import statistics
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import harness  # noqa: E402
from harness import Desktop, Program, ended, newer_version, program_version, wait_for  # noqa: E402
from testkit.update_server import UpdateSite, installer_script  # noqa: E402

APP = "xmessage"


def on_disk(desktop):
    """(screen seconds in the settings, seconds of APP in the usage over every day)."""
    cfg = desktop.read_json("config.json") or {}
    usage = desktop.read_json("usage.json") or {}
    screen = (cfg.get("life") or {}).get("screenSec", 0)
    app = sum(v.get(APP, 0) for k, v in usage.items() if not k.startswith("_") and isinstance(v, dict))
    return screen, app


def one_round(desktop, rng, longest, folder):
    from selenium.common.exceptions import WebDriverException

    site = UpdateSite(folder)
    record, payload = installer_script(folder)
    version = newer_version(program_version())
    site.publish(version, payload)
    temp = folder / "tmp"
    temp.mkdir()
    try:
        screen0, app0 = on_disk(desktop)
        program = Program(desktop, args=["--minimized"], env={**site.env, "TMPDIR": str(temp)})
        try:
            wait_for(lambda: program.invoke("main", "pending_update") == {"ok": version}, timeout=30,
                     what="the start-up download")
            desktop.run(["xdotool", "search", "--class", APP, "windowactivate"])
            end = time.monotonic() + rng.uniform(5.0, longest)
            while time.monotonic() < end:
                desktop.run(["xdotool", "mousemove", str(rng.randint(0, 1900)), str(rng.randint(0, 1000))])
                time.sleep(1.0)
            pid = program.pid()
            held = program.run_js("main", "return (await window.fs.getConfig()).life.screenSec;")["ok"]
            # The program may end before the driver hears back from the page.
            with contextlib.suppress(WebDriverException):
                program.page("dashboard").execute_script("fernShell.invoke('install_update'); return true;")
            wait_for(lambda: ended(pid), timeout=15, what="the program to end")
            wait_for(record.exists, timeout=10, what="the installer to run")
        finally:
            program.close()
    finally:
        site.server.close()
    screen1, app1 = on_disk(desktop)
    return {"held": held, "screen": screen1, "lost": max(0, held - screen1),
            "screen_grew": screen1 - screen0, "app_grew": app1 - app0}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--longest", type=float, default=45.0)
    a = ap.parse_args()
    if not harness.UPDATE_TEST_BINARY.exists():
        sys.exit(f"{harness.UPDATE_TEST_BINARY} is not built (scripts/test.sh builds it)")
    harness.BINARY = harness.UPDATE_TEST_BINARY
    rng = random.Random(a.seed)

    desktop = Desktop()
    lost, usage_gap = [], []
    try:
        desktop.spawn(["xmessage", "-geometry", "+400+300", "counted window"])
        wait_for(lambda: desktop.run(["xdotool", "search", "--class", APP]).stdout.strip(), what=APP)
        for n in range(1, a.rounds + 1):
            with tempfile.TemporaryDirectory(prefix="fern-install-") as folder:
                r = one_round(desktop, rng, a.longest, Path(folder))
            lost.append(r["lost"])
            # Every counted second with the window in front is a second of its usage too.
            usage_gap.append(abs(r["screen_grew"] - r["app_grew"]))
            print(f"round {n}: pill held {r['held']} screen s, settings on disk {r['screen']} "
                  f"(lost {r['lost']}); this run counted {r['screen_grew']} screen s, usage of {APP} "
                  f"grew {r['app_grew']} s", flush=True)
    finally:
        desktop.close()
    print(f"rounds {len(lost)}: counted seconds lost at install median {statistics.median(lost)}, "
          f"max {max(lost)}; usage behind screen seconds median {statistics.median(usage_gap)}, "
          f"max {max(usage_gap)}")
    sys.exit(1 if any(lost) else 0)


if __name__ == "__main__":
    main()
