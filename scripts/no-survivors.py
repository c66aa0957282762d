"""Runs a command and, once it has ended, names every process it started that still runs, ends them
and fails. This process is the subreaper of all the command starts, so a daemon that left its
parent (a bus, a helper started through one) is found too.
  /usr/bin/python3 scripts/no-survivors.py COMMAND [ARG...]   (the command's exit status, else 1)"""
import ctypes
import os
import signal
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36
# A process on its way out (a bus whose last client just left) gets this long to end by itself.
GRACE_SECONDS = 5


def processes():
    """pid -> (parent pid, state, command line) of every process there is."""
    table = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{name}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        table[int(name)] = (int(fields[1]), fields[0], command)
    return table


def survivors():
    """The living processes below this one, with their command lines."""
    table = processes()
    found, todo = {}, [os.getpid()]
    while todo:
        parent = todo.pop()
        for pid, (ppid, state, command) in table.items():
            if ppid == parent and pid not in found:
                todo.append(pid)
                if state != "Z":
                    found[pid] = command
    return found


def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def main():
    libc = ctypes.CDLL(None, use_errno=True)
    watched = libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0
    if not watched:
        print(f"no-survivors: cannot watch for processes left running ({os.strerror(ctypes.get_errno())}); "
              "this run is not checked for them", file=sys.stderr)
    # An interrupt reaches the command through the terminal; this process waits for it to end.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    command = subprocess.Popen(sys.argv[1:], preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    # Every process whose parent ended is this one's child now, and is reaped as it ends: a test
    # that waits for a process to be gone must not find it left a zombie.
    while True:
        pid, how = os.waitpid(-1, 0)
        if pid == command.pid:
            break
    code = os.waitstatus_to_exitcode(how)
    command.returncode = code
    status = code if code >= 0 else 128 - code
    if not watched:
        return status
    deadline = time.monotonic() + GRACE_SECONDS
    while (left := survivors()) and time.monotonic() < deadline:
        reap()
        time.sleep(0.2)
    if not left:
        print("no-survivors: every process the run started has ended")
        return status
    print(f"no-survivors: FAILED: {len(left)} processes the run started still ran after it, now ended:")
    for pid, command in sorted(left.items()):
        print(f"  {pid} {command}")
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in survivors():
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        time.sleep(1)
        reap()
    return status or 1


if __name__ == "__main__":
    sys.exit(main())
