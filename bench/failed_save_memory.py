#!/usr/bin/env python3
"""What failed saves cost in memory. The real program runs on a three-year history with its data
folder on a small file system of its own, a tracked window in front, the pointer moving, and its
clock sped up (libfaketime), so the pill saves the usage as often as its cadence allows (every 30
counted seconds). Two runs: one on a full file system, where every save fails and is retried once,
and one on a file system with room, where every save goes through. Each run ends after --saves
usage saves (a failed one with its retry counts once), counted as the temporaries the program makes
for usage.json; then the pointer stops, and the proportional set size (PSS) of the program's
process tree is read for a minute (the median is kept). The two runs go side by side.

    /usr/bin/python3 bench/failed_save_memory.py [--saves 1000] [--speed 60] [--days 1095]

Prints each run's PSS/USS by process at the start and the end, and the difference between the
runs' ends; exits 1 when the full disk's run ends more than --bound MiB (20) above the other. Needs root
(it mounts the small file systems).
"""

import argparse
import concurrent.futures
import ctypes
import os
import select
import signal
import struct
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import harness  # noqa: E402
from harness import Desktop, wait_for  # noqa: E402
from testkit.tracking import PointerMover  # noqa: E402
from make_history import write_history  # noqa: E402

FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
IN_CREATE = 0x100


class TemporaryCounter:
    """Counts the temporaries made for usage.json in a folder, through inotify."""

    def __init__(self, folder):
        self.libc = ctypes.CDLL("libc.so.6", use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or self.libc.inotify_add_watch(self.fd, str(folder).encode(), IN_CREATE) < 0:
            raise OSError(ctypes.get_errno(), "inotify")
        self.count = 0

    def wait(self, timeout):
        if select.select([self.fd], [], [], timeout)[0]:
            data = os.read(self.fd, 65536)
            at = 0
            while at < len(data):
                _wd, _mask, _cookie, length = struct.unpack_from("iIII", data, at)
                name = data[at + 16:at + 16 + length].rstrip(b"\0").decode(errors="replace")
                at += 16 + length
                if name.startswith("usage.") and name.endswith(".tmp"):
                    self.count += 1
        return self.count

    def close(self):
        os.close(self.fd)


def memory_mib(pid):
    """PSS and USS (pages of its own alone) in MiB of the process and its descendants, by command
    name. PSS moves with what other programs on the machine share of the same libraries; USS does not."""
    out = {}
    queue = [pid]
    while queue:
        p = queue.pop()
        try:
            name = Path(f"/proc/{p}/comm").read_text().strip()
            rollup = Path(f"/proc/{p}/smaps_rollup").read_text()
        except OSError:
            continue
        kb = {line.split(":")[0]: int(line.split()[1]) for line in rollup.splitlines()[1:]}
        pss, uss = out.get(name, (0, 0))
        out[name] = (pss + kb["Pss"] / 1024, uss + (kb["Private_Clean"] + kb["Private_Dirty"]) / 1024)
        children = subprocess.run(["pgrep", "-P", str(p)], capture_output=True, text=True).stdout.split()
        queue += [int(c) for c in children]
    return out


def tree(memory, which):
    return sum(m[which] for m in memory.values())


def fill(folder):
    """Fills the file system the folder is on until nothing more fits."""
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


def one_run(full, a):
    desktop = Desktop()
    data = desktop.data_dir
    data.mkdir(parents=True)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64m", "tmpfs", str(data)],
                      capture_output=True).returncode != 0:
        desktop.close()
        sys.exit("mounting a small file system needs root")
    program = None
    try:
        write_history(data, days=a.days)
        history_kib = (data / "usage.json").stat().st_size / 1024
        if full:
            fill(data)
        counter = TemporaryCounter(data)
        desktop.spawn(["xmessage", "-geometry", "+400+300", "counted window"])
        wait_for(lambda: desktop.run(["xdotool", "search", "--class", "xmessage"]).stdout.strip(), what="xmessage")
        desktop.run(["xdotool", "search", "--class", "xmessage", "windowactivate"])
        env = {**desktop.env, "LD_PRELOAD": FAKETIME, "FAKETIME": f"+0 x{a.speed}", "NO_AT_BRIDGE": "1"}
        log = open(desktop.root / "program.log", "w")
        program = subprocess.Popen([str(harness.BINARY), "--minimized"], env=env, stdout=log, stderr=log)
        # A user at the machine: input faster than the sped-up idle clock reaches the break threshold.
        with PointerMover(desktop, every=0.05):
            wait_for(lambda: counter.wait(0.5) >= 2, timeout=120, what="the first usage saves")
            start = memory_mib(program.pid)
            started, attempts_per_save = time.monotonic(), 2 if full else 1
            last_said = 0
            while counter.count < a.saves * attempts_per_save:
                counter.wait(1.0)
                if program.poll() is not None:
                    sys.exit(f"the program ended ({program.returncode})")
                done = counter.count // attempts_per_save
                if done - last_said >= 200:
                    last_said = done
                    print(f"  {'full' if full else 'room'}: {done} saves, tree PSS "
                          f"{tree(memory_mib(program.pid), 0):.0f} MiB", flush=True)
            elapsed = time.monotonic() - started
        # The user steps away: no more saves. What the pages still hold once they have settled is
        # the median of a minute's readings (the garbage collector runs when it will).
        readings = []
        for _ in range(30):
            time.sleep(2)
            readings.append(memory_mib(program.pid))
        readings.sort(key=lambda m: tree(m, 0))
        end = readings[len(readings) // 2]
        counter.close()
        return {"start": start, "end": end, "elapsed": elapsed, "history_kib": history_kib}
    finally:
        if program and program.poll() is None:
            program.send_signal(signal.SIGKILL)
            program.wait()
        subprocess.run(["umount", "-l", str(data)], capture_output=True)
        desktop.close()


def shown(memory):
    each = ", ".join(f"{name} {pss:.0f}/{uss:.0f}" for name, (pss, uss) in sorted(memory.items()))
    return f"{each}; tree PSS {tree(memory, 0):.0f}, USS {tree(memory, 1):.0f} MiB"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--saves", type=int, default=1000)
    ap.add_argument("--speed", type=int, default=60)
    ap.add_argument("--days", type=int, default=1095)
    ap.add_argument("--bound", type=float, default=20.0)
    a = ap.parse_args()
    # Both runs side by side, each on a desktop of its own: the machine's load and what other
    # programs share of the libraries weigh on both alike.
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        runs = {full: pool.submit(one_run, full, a) for full in (True, False)}
        results = {full: run.result() for full, run in runs.items()}
    ends = {}
    for full in (True, False):
        what = "full disk, every save failing" if full else "disk with room, every save going through"
        r = results[full]
        print(f"{what}: {a.saves} usage saves at {a.speed}x, history {r['history_kib']:.0f} KiB, "
              f"{r['elapsed']:.0f} s, {a.saves / r['elapsed']:.2f} saves a second")
        print(f"  start: {shown(r['start'])}")
        print(f"  end:   {shown(r['end'])}", flush=True)
        ends[full] = r["end"]
    for which, label in ((0, "PSS"), (1, "USS")):
        full, room = tree(ends[True], which), tree(ends[False], which)
        print(f"tree {label} after {a.saves} saves: full disk {full:.0f} MiB, with room {room:.0f} MiB, "
              f"difference {full - room:+.0f} MiB (bound {a.bound:.0f})")
    sys.exit(1 if tree(ends[True], 0) - tree(ends[False], 0) > a.bound else 0)


if __name__ == "__main__":
    main()
