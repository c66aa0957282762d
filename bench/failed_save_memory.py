#!/usr/bin/env python3
"""What failed saves cost in memory. The real program runs on a three-year history with its data
folder on a small file system of its own, the dashboard open beside a tracked window that is in
front, the pointer moving over that window, and its clock sped up (libfaketime), so the pill saves
the usage as often as its cadence allows (every 30 counted seconds). Two runs side by side: one on
a full file system, no byte and no inode left, so not even a save's temporary can be made and
every save fails and is retried once; and one on a file system with room, where every save goes
through. Each run ends after --saves usage saves (a failed one with its retry counts once),
counted as the program's attempts to create a temporary for usage.json (strace); then the pointer
stops, and the memory of the program's process tree is read every two seconds for a minute.
The dashboard is open since that is where failed saves once cost memory: a file that stays as it is
was parsed anew for each of the dashboard's redraws, garbage the busy page's engine left uncollected.

    /usr/bin/python3 bench/failed_save_memory.py [--saves 300] [--speed 60] [--days 1095] [--minimized]

Prints each run's PSS/USS by process at the start and the end (medians over the minute's readings),
and the two runs' ends side by side; exits 1 when the full disk's run ends more than --bound MiB
(20) of USS above the other. `--minimized` keeps the dashboard hidden. Needs root (it mounts the
small file systems and traces the program).
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import harness  # noqa: E402
from harness import Desktop, wait_for  # noqa: E402
from testkit.tracking import PointerMover  # noqa: E402
from benchkit import median, median_memory, memory_by_process  # noqa: E402
from make_history import write_history  # noqa: E402

FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
# The tracked window sits right of the dashboard (1200 x 800, centred on 1920 x 1080).
TRACKED_AT = (1620, 300)
# An attempt to make a temporary for usage.json, as strace prints it, with its result.
USAGE_OPEN = re.compile(r'openat\([^"]*"[^"]*/usage\.[A-Za-z0-9]{6}\.tmp"')
RESULT = re.compile(r'\) += (-?\d+)')
USAGE_TEMPORARY = re.compile(USAGE_OPEN.pattern + r'.*' + RESULT.pattern)


class SaveCounter:
    """Starts the program under strace, which stops it only at openat (a seccomp filter), and counts
    its attempts to create a usage temporary and those that failed. A temporary that cannot be made
    is seen too, where inotify would see nothing."""

    def __init__(self, argv, env, log):
        self.attempts = self.failed = 0
        self.lock = threading.Condition()
        read_end, write_end = os.pipe()
        self.tracer = subprocess.Popen(
            ["strace", "--seccomp-bpf", "-f", "-qq", "-e", "trace=openat", "-e", "signal=none", "-s", "300",
             "-o", f"/dev/fd/{write_end}", *argv], env=env, stdout=log, stderr=log, pass_fds=(write_end,))
        os.close(write_end)
        self.trace = os.fdopen(read_end, errors="replace")
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()
        self.pid = int(wait_for(self._traced, timeout=10, what="the program under strace"))

    def _traced(self):
        children = subprocess.run(["pgrep", "-P", str(self.tracer.pid)], capture_output=True, text=True).stdout.split()
        return children[0] if children else None

    def _read(self):
        unfinished = set()  # threads whose usage temporary's openat is still on its way
        for line in self.trace:
            thread = line.split(None, 1)[0]
            m = USAGE_TEMPORARY.search(line)
            if not m and USAGE_OPEN.search(line) and line.rstrip().endswith("<unfinished ...>"):
                unfinished.add(thread)
                continue
            if not m and thread in unfinished and "<... openat resumed>" in line:
                unfinished.discard(thread)
                m = RESULT.search(line)
            if m:
                with self.lock:
                    self.attempts += 1
                    self.failed += int(m.group(1)) < 0
                    self.lock.notify_all()

    def wait(self, timeout):
        with self.lock:
            self.lock.wait(timeout)
            return self.attempts

    def wait_quiet(self, seconds, timeout):
        """Waits until no attempt has come for `seconds`."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                seen = self.attempts
                self.lock.wait(seconds)
                if self.attempts == seen:
                    return
                if time.monotonic() > deadline:
                    raise AssertionError("the saves did not stop")

    def ended(self):
        return self.tracer.poll() is not None

    def close(self):
        if self.tracer.poll() is None:
            os.kill(self.pid, signal.SIGKILL)
            try:
                self.tracer.wait(10)
            except subprocess.TimeoutExpired:
                self.tracer.kill()
                self.tracer.wait()


def fill(folder):
    """Fills the file system the folder is on until nothing more fits: its bytes, then its inodes."""
    fd = os.open(folder / "filler", os.O_WRONLY | os.O_CREAT, 0o600)
    try:
        for size in (1 << 20, 4096, 1):
            try:
                while True:
                    os.write(fd, b"\0" * size)
            except OSError:
                pass
    finally:
        os.close(fd)
    for n in range(1 << 20):
        try:
            os.close(os.open(folder / f"filler-{n}", os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600))
        except OSError:
            break
    free = os.statvfs(folder)
    return free.f_bavail, free.f_favail


def dashboard_shown(desktop, pid):
    for window in desktop.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "."]).stdout.split():
        if "Geometry: 1200x800" in desktop.run(["xdotool", "getwindowgeometry", window]).stdout:
            return True
    return False


def tree_mib(memory, which):
    return sum(m[which] for m in memory.values())


def settled(pid, seconds=60):
    """Readings every two seconds for `seconds`: the medians by process and of the tree's totals
    (the garbage collector runs when it will, so a single reading says little)."""
    readings = []
    for _ in range(seconds // 2):
        time.sleep(2)
        readings.append(memory_by_process(pid))
    return {"by_process": median_memory(readings),
            "tree": tuple(median([tree_mib(r, i) for r in readings]) for i in (0, 1))}


def one_run(full, a):
    desktop = Desktop()
    data = desktop.data_dir
    data.mkdir(parents=True)
    # The full one is small, and has few inodes, so that filling it takes a moment.
    options = "size=3m,nr_inodes=64" if full else "size=64m"
    if subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", str(data)],
                      capture_output=True).returncode != 0:
        desktop.close()
        sys.exit("mounting a small file system needs root")
    counter = None
    label = "full" if full else "room"
    try:
        write_history(data, days=a.days)
        history_kib = (data / "usage.json").stat().st_size / 1024
        free = fill(data) if full else None
        desktop.spawn(["xmessage", "-geometry", f"+{TRACKED_AT[0] - 20}+{TRACKED_AT[1] - 20}", "counted window"])
        wait_for(lambda: desktop.run(["xdotool", "search", "--class", "xmessage"]).stdout.strip(), what="xmessage")
        env = {**desktop.env, "LD_PRELOAD": FAKETIME, "FAKETIME": f"+0 x{a.speed}", "NO_AT_BRIDGE": "1"}
        log = open(desktop.root / "program.log", "w")
        counter = SaveCounter([str(harness.BINARY), *(["--minimized"] if a.minimized else [])], env, log)
        pid = counter.pid
        if not a.minimized:
            # The dashboard shows itself on a first start, in front; the tracked window then goes back
            # in front, and stays there.
            wait_for(lambda: dashboard_shown(desktop, pid), timeout=60, what="the dashboard shown")
            time.sleep(3)
        tracked = desktop.run(["xdotool", "search", "--class", "xmessage"]).stdout.split()[-1]
        fronts = []

        def in_front():
            fronts.append(desktop.run(["xdotool", "getactivewindow"]).stdout.strip() == tracked)
            if not fronts[-1]:
                desktop.run(["xdotool", "windowactivate", tracked])
            return fronts[-3:] == [True] * 3
        wait_for(in_front, timeout=30, interval=1.0, what="the tracked window in front")
        attempts_per_save = 2 if full else 1
        # A user at the machine: input faster than the sped-up idle clock reaches the break threshold.
        with PointerMover(desktop, every=0.05, at=TRACKED_AT):
            wait_for(lambda: counter.wait(0.5) >= attempts_per_save, timeout=120, what="the first usage save")
            start = memory_by_process(pid)
            started = time.monotonic()
            last_said = 0
            while counter.attempts < a.saves * attempts_per_save:
                counter.wait(1.0)
                if counter.ended():
                    sys.exit(f"{label}: the program ended")
                done = counter.attempts // attempts_per_save
                if done - last_said >= 50:
                    last_said = done
                    print(f"  {label}: {done} saves, tree USS {tree_mib(memory_by_process(pid), 1):.0f} MiB",
                          flush=True)
            elapsed = time.monotonic() - started
        # The user steps away. The idle time is the display's, on the real clock: saves go on until it
        # passes the threshold of 20 s. What the pages still hold once they have settled.
        counter.wait_quiet(5.0, timeout=120)
        end = settled(pid)
        # A failed save is two failed attempts (the save and its retry).
        failed = counter.failed // 2
        return {"start": start, "end": end, "elapsed": elapsed, "history_kib": history_kib, "free": free,
                "attempts": counter.attempts, "saves": counter.attempts - counter.failed + failed, "failed": failed}
    finally:
        if counter:
            counter.close()
        subprocess.run(["umount", "-l", str(data)], capture_output=True)
        desktop.close()


def shown(memory):
    return ", ".join(f"{name} {pss:.0f}/{uss:.0f}" for name, (pss, uss) in sorted(memory.items()))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--saves", type=int, default=300)
    ap.add_argument("--speed", type=int, default=60)
    ap.add_argument("--days", type=int, default=1095)
    ap.add_argument("--bound", type=float, default=20.0)
    ap.add_argument("--minimized", action="store_true", help="keep the dashboard hidden")
    a = ap.parse_args()
    if not shutil.which("strace"):
        sys.exit("counting the saves needs strace")
    # Both runs side by side, each on a desktop of its own: the machine's load and what other
    # programs share of the libraries weigh on both alike.
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        runs = {full: pool.submit(one_run, full, a) for full in (True, False)}
        results = {full: run.result() for full, run in runs.items()}
    print(f"dashboard {'hidden' if a.minimized else 'shown'}; PSS/USS in MiB by process")
    for full in (True, False):
        r = results[full]
        what = (f"full disk ({r['free'][0]} blocks, {r['free'][1]} inodes free)" if full
                else "disk with room")
        print(f"{what}: {r['saves']} usage saves, {r['failed']} failed ({r['attempts']} attempts at a temporary); "
              f"history {r['history_kib']:.0f} KiB, {r['elapsed']:.0f} s at {a.speed}x")
        print(f"  start:           {shown(r['start'])}")
        print(f"  end (medians):   {shown(r['end']['by_process'])}", flush=True)
    ends = {full: results[full]["end"] for full in (True, False)}
    print(f"{'after ' + str(a.saves) + ' saves, medians':<28} {'full disk':>10} {'with room':>10} {'difference':>11}")
    names = sorted(set(ends[True]["by_process"]) | set(ends[False]["by_process"]))
    rows = [(f"{name} USS", *(ends[f]["by_process"].get(name, (0, 0))[1] for f in (True, False))) for name in names]
    rows += [("tree PSS", ends[True]["tree"][0], ends[False]["tree"][0]),
             ("tree USS", ends[True]["tree"][1], ends[False]["tree"][1])]
    for label, full, room in rows:
        print(f"{label:<28} {full:>10.0f} {room:>10.0f} {full - room:>+11.0f}")
    difference = ends[True]["tree"][1] - ends[False]["tree"][1]
    print(f"tree USS difference {difference:+.0f} MiB (bound {a.bound:.0f})")
    sys.exit(1 if difference > a.bound else 0)


if __name__ == "__main__":
    main()
