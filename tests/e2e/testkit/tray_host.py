"""The fake panel tray (fake_tray_host.py) as the tests speak to it."""

import json
import subprocess
from pathlib import Path

HERE = Path(__file__).resolve().parent
PYTHON = "/usr/bin/python3"


class TrayHost:
    """The fake StatusNotifierWatcher, spoken to over its stdin and stdout."""

    def __init__(self, desktop):
        self.proc = subprocess.Popen([PYTHON, str(HERE / "fake_tray_host.py")], env=desktop.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        desktop.procs.append(self.proc)
        assert self.read() == {"watcher": True}

    def read(self):
        line = self.proc.stdout.readline()
        assert line, "tray host ended"
        return json.loads(line)

    def wait_registered(self):
        message = self.read()
        assert "registered" in message, message
        return message["registered"]

    def ask(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        return self.read()
