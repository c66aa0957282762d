"""A long history on the real program, as the history tests and the soaks set it up and read it:
the made usage file, the dashboard's loads recorded below the page's own code, the page's copy
against the file."""

import json
import subprocess
import sys
from pathlib import Path

from harness import Program
from testkit.tracking import day_key, front_window

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "bench"))
from make_history import history_text, make_history  # noqa: E402

# Records when each of the dashboard's usage loads was sent and what came back, below the page's own
# code: [sent at, the text's length or null when only its mark came, the mark or null for an answer
# that is not marked (a parsed load)], or [sent at, the rejection, null].
RECORD_LOADS = """
  const handler = window.webkit.messageHandlers.fern;
  const send = handler.postMessage.bind(handler);
  window.__loads = [];
  handler.postMessage = (text) => {
    const answer = send(text);
    if (JSON.parse(text).cmd === 'load_usage') {
      const at = Date.now();
      const size = (r) => (typeof r === 'string' ? r.length : typeof r.text === 'string' ? r.text.length : null);
      answer.then((r) => __loads.push([at, size(r), r.mark ?? null]),
                  (e) => __loads.push([at, String(e), null]));
    }
    return answer;
  };
"""


def alive(pid):
    return subprocess.run(["kill", "-0", str(pid)], capture_output=True).returncode == 0


def page_copy(program, label):
    answer = program.run_js(label, "return JSON.stringify(await fernShell.invoke('load_usage'));")
    assert "err" not in answer, answer
    return answer["ok"]


def assert_page_copy_is_the_file(program, desktop):
    # The pill may save between the two reads; a copy equal to neither read is a fault. The file
    # keeps the keys in the order the pill wrote them, the load answers them sorted: values compare.
    for _ in range(3):
        before = desktop.read_json("usage.json")
        copy = json.loads(page_copy(program, "dashboard"))
        after = desktop.read_json("usage.json")
        if copy in (before, after):
            return
    assert copy == after


def counted_today(desktop, app):
    return (desktop.read_json("usage.json") or {}).get(day_key(), {}).get(app, 0)


def start_with_history(desktop, tmp_path, days, apps_min=20, apps_max=25):
    history = make_history(days, apps_min, apps_max)
    desktop.data_dir.mkdir(parents=True)
    (desktop.data_dir / "usage.json").write_text(history_text(history))
    program = Program(desktop)
    front_window(desktop, tmp_path)
    program.run_js("dashboard", RECORD_LOADS)
    return program, history


def loads(program):
    return program.run_js("dashboard", "return window.__loads;")["ok"]


def reloads_said(recorded):
    """One line on how the recorded reloads were answered: whole, by their mark alone, or refused."""
    whole = sum(isinstance(size, int) for _, size, _ in recorded)
    by_mark = sum(size is None and bool(mark) for _, size, mark in recorded)
    refused = [size for _, size, _ in recorded if isinstance(size, str)]
    return (f"dashboard reloads: {len(recorded)}, answered whole {whole}, by their mark {by_mark}, "
            f"refused {len(refused)}{' ' + repr(refused[:3]) if refused else ''}")
