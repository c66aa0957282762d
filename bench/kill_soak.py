#!/usr/bin/env python3
"""Kill -9 soak of the real program: each round starts it on one desktop with a window in front
(xmessage), lets it count for a random while, has the dashboard save the settings at a random
moment meanwhile (racing the pill's own periodic writes), and kills it with SIGKILL at a random
moment. After every kill both documents must parse, no `.tmp` sibling may outlive the next start's
saves, and the seconds counted to disk must trail the seconds the pill counted by no more than one
save period; the next start must count on from what is on disk. A round lasts 3 to --longest
seconds (libfaketime's faster clock is not used: WebKit's processes and the driver lose each other
under it).

    /usr/bin/python3 bench/kill_soak.py [--rounds 200] [--seed 1] [--longest 75]

Prints rounds, files checked and counted seconds lost (maximum and median); exits 1 when a round
broke a rule.
"""

import argparse
import json
import os
import random
import signal
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from harness import Desktop, Program, wait_for  # noqa: E402

SAVE_EVERY = 30  # counted seconds between two periodic saves of each document
APP = "xmessage"

# The dashboard's write: the settings as it holds them, saved whole, as its Settings tab does.
DASHBOARD_SAVE = """
const cfg = await fernShell.invoke('load_config');
cfg.soakMark = (cfg.soakMark || 0) + 1;
await fernShell.invoke('save_config', {cfg});
return Date.now();
"""


def counted(desktop):
    """Seconds of APP on disk over every day, or None when the file does not parse."""
    path = desktop.data_dir / "usage.json"
    if not path.exists():
        return 0
    try:
        usage = json.loads(path.read_text())
    except ValueError:
        return None
    return sum(v.get(APP, 0) for k, v in usage.items() if not k.startswith("_") and isinstance(v, dict))


def busy_for(desktop, rng, seconds):
    """Waits while moving the pointer every few seconds: the pill counts only while the user is active."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        desktop.run(["xdotool", "mousemove", str(rng.randint(0, 1900)), str(rng.randint(0, 1000))])
        time.sleep(max(0.0, min(3.0, end - time.monotonic())))


def alive(pid):
    try:
        os.kill(pid, 0)
        return Path(f"/proc/{pid}").exists() and "zombie" not in Path(f"/proc/{pid}/status").read_text().lower()
    except (OSError, FileNotFoundError):
        return False


def parses(path):
    if not path.exists():
        return True
    try:
        json.loads(path.read_text())
        return True
    except ValueError:
        return False


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=200)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--longest", type=float, default=75.0)
    a = ap.parse_args()
    rng = random.Random(a.seed)

    desktop = Desktop()
    lost, files_checked, broken = [], 0, []
    stale_tmp = []  # .tmp names seen right after a kill, which the next start's saves must clear
    tmp_seen = 0
    started = time.monotonic()
    try:
        desktop.spawn(["xmessage", "-geometry", "+400+300", "counted window"])
        for round_no in range(1, a.rounds + 1):
            before = counted(desktop)
            program = Program(desktop, args=["--minimized"])
            try:
                desktop.run(["xdotool", "search", "--class", "xmessage", "windowactivate"])
                desktop.run(["xdotool", "mousemove", str(rng.randint(0, 1900)), str(rng.randint(0, 1000))])
                t0 = program.run_js("main", "return Date.now();")["ok"]
                run_for = rng.uniform(3.0, a.longest)
                race_at = rng.uniform(0.0, run_for)
                busy_for(desktop, rng, race_at)
                program.run_js("dashboard", DASHBOARD_SAVE)
                busy_for(desktop, rng, max(0.0, run_for - race_at))
                t1 = program.run_js("main", "return Date.now();")["ok"]
                pid = program.pid()
                if pid:
                    os.kill(pid, signal.SIGKILL)
                    wait_for(lambda: not alive(pid), what="killed program gone")
            finally:
                program.close()

            for tmp in stale_tmp:
                if (desktop.data_dir / tmp).exists() and round_no > 1:
                    broken.append(f"round {round_no}: {tmp} outlived a whole run")
            stale_tmp = [p.name for p in desktop.data_dir.glob("*.tmp")] if desktop.data_dir.exists() else []
            tmp_seen += len(stale_tmp)
            for name in ("config.json", "usage.json"):
                files_checked += 1
                if not parses(desktop.data_dir / name):
                    broken.append(f"round {round_no}: {name} does not parse")
            after = counted(desktop)
            if after is None or before is None:
                continue
            # Polls the pill ran while it could count: about one a (fake) second.
            polled = max(0, int((t1 - t0) / 1000))
            gone = max(0, polled - (after - before))
            lost.append(gone)
            if after < before:
                broken.append(f"round {round_no}: counted seconds went back from {before} to {after}")
            # A couple of polls of slack: the first answers come before the pill has loaded.
            if gone > SAVE_EVERY + 3:
                broken.append(f"round {round_no}: {gone} counted seconds lost (polled {polled})")
            if round_no % 10 == 0:
                print(f"round {round_no}: on disk {after} s, lost this round {gone} s", flush=True)
    finally:
        desktop.close()

    print(f"rounds {len(lost)}, files checked {files_checked}, "
          f".tmp siblings seen right after a kill {tmp_seen}, "
          f"elapsed {time.monotonic() - started:.0f} s")
    if lost:
        print(f"counted seconds lost per round: max {max(lost)}, median {statistics.median(lost)} "
              f"(save period {SAVE_EVERY} counted seconds)")
    for b in broken:
        print("BROKEN", b)
    sys.exit(1 if broken else 0)


if __name__ == "__main__":
    main()
