#!/usr/bin/env python3
"""Typing in a note on the real program, with a notes file of N notes (default 0, 200 and 2,000):
- the page's time per keystroke in the editor (the field's input event and its autosave step) and
  per keystroke in the search box (which redraws the list), median and 95th percentile;
- bursts of keys with short gaps, each followed by a pause: how many writes of notes.json each
  pause brings (watched on disk) and how long after the burst's last key the write landed.

    /usr/bin/python3 bench/notes_typing_bench.py [--notes 0 200 2000] [--keys 300] [--bursts 6]
"""

import argparse
import json
import statistics
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from harness import Desktop, Program, wait_for  # noqa: E402

# Keystrokes as the page receives them: the field's value grows by one character, then its input
# event runs the page's listeners.
PER_KEY = """
  const [id, keys, batch] = arguments;
  const el = document.getElementById(id);
  el.focus();
  // The page's clock is coarse (about 1 ms): keys are timed in batches, each batch's time divided
  // by its size.
  const times = [];
  for (let i = 0; i < keys; i += batch) {
    const t0 = performance.now();
    for (let j = 0; j < batch; j++) {
      el.value += 'abcdefghij 🌿'[(i + j) % 12];
      el.dispatchEvent(new Event('input', { bubbles: true }));
    }
    times.push((performance.now() - t0) / batch);
  }
  el.value = '';
  el.dispatchEvent(new Event('input', { bubbles: true }));
  return times;
"""

# One burst: keys 80 ms apart (a fast typist), then the caller waits.
BURST = """
  const [keys] = arguments;
  const el = document.getElementById('ntBody');
  let last = 0;
  for (let i = 0; i < keys; i++) {
    if (i) await new Promise((r) => setTimeout(r, 80));
    el.value += 'x';
    el.dispatchEvent(new Event('input', { bubbles: true }));
    last = Date.now();
  }
  return last;
"""


def pct(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(p / 100 * len(s)))]


class WriteWatcher:
    """Notes each change of notes.json on disk (its modification time), with the wall clock."""

    def __init__(self, path):
        self.path = path
        self.writes = []
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        last = None
        while not self.stop.is_set():
            try:
                m = self.path.stat().st_mtime_ns
            except FileNotFoundError:
                m = None
            if m is not None and m != last:
                if last is not None:
                    self.writes.append(time.time() * 1000)
                last = m
            time.sleep(0.003)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join()


def make_notes(n):
    now = int(time.time() * 1000)
    return [{"id": f"nb{i}", "t": now - i * 60000, "m": now - i * 60000, "title": f"Note {i}",
             "body": "How the day went, what pulled me back to the screen. " * 6, "pin": i % 17 == 0}
            for i in range(n)]


def run(n, keys, bursts):
    desktop = Desktop()
    try:
        desktop.data_dir.mkdir(parents=True, exist_ok=True)
        (desktop.data_dir / "notes.json").write_text(json.dumps(make_notes(n)))
        program = Program(desktop, args=["--minimized"])
        try:
            wait_for(lambda: program.run_js("dashboard", "return document.getElementById('ntCount').textContent")["ok"]
                     == (f"{n} notes" if n != 1 else "1 note"), timeout=20, what="notes loaded")
            program.run_js("dashboard", "document.querySelector('.mt-navi[data-tab=\"notes\"]').click();"
                                        "document.querySelector('.nt-new').click();")
            editor = program.run_js("dashboard", PER_KEY, "ntBody", keys * 10, 50)["ok"]
            search = program.run_js("dashboard", PER_KEY, "ntSearch", keys // 5, 1)["ok"]
            time.sleep(2)  # the editor run's own autosave lands first
            per_pause = []
            delays = []
            with WriteWatcher(desktop.data_dir / "notes.json") as w:
                for _ in range(bursts):
                    before = len(w.writes)
                    last_key = program.run_js("dashboard", BURST, 20)["ok"]
                    time.sleep(1.2)
                    landed = w.writes[before:]
                    per_pause.append(len(landed))
                    if landed:
                        delays.append(landed[0] - last_key)
        finally:
            program.close()
    finally:
        desktop.close()
    return editor, search, per_pause, delays


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--notes", type=int, nargs="+", default=[0, 200, 2000])
    ap.add_argument("--keys", type=int, default=300)
    ap.add_argument("--bursts", type=int, default=6)
    a = ap.parse_args()
    print("timings are noisy on a shared machine: medians and 95th percentiles")
    for n in a.notes:
        editor, search, per_pause, delays = run(n, a.keys, a.bursts)
        print(f"{n:5d} notes | editor key: median {statistics.median(editor) * 1000:.1f} µs, p95 {pct(editor, 95) * 1000:.1f} µs"
              f" | search key (redraws the list): median {statistics.median(search):.2f} ms, p95 {pct(search, 95):.2f} ms")
        delay = f"median {statistics.median(delays):.0f} ms" if delays else "none"
        print(f"      | writes per pause after a 20-key burst: {per_pause} | first write after the last key: {delay}")


if __name__ == "__main__":
    main()
