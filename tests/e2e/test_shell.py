"""The shell as the pages see it: windows, commands, events, the page policy, single instance."""

import http.server
import os
import signal
import subprocess
import threading
import time

from harness import (BINARY, Program, heard, is_mapped, program_pids, program_version, record_events, wait_for,
                     window_ids)

PNG_1PX = ("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
           "YPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==")


def test_both_windows_start_hidden_and_show_on_request(desktop):
    program = Program(desktop, args=["--minimized"])
    try:
        pid = program.pid()
        ids = wait_for(lambda: window_ids(desktop, pid), what="windows")
        assert len(ids) >= 2
        assert not any(is_mapped(desktop, w) for w in ids if not _is_pill(desktop, w))
        assert program.invoke("dashboard", "show_self") == {"ok": None}
        assert wait_for(lambda: program.run_js("dashboard", "return await fernShell.shell('window.is_visible')")["ok"])
    finally:
        program.close()


def _is_pill(desktop, window_id):
    # The pill page may show its own window as soon as it boots; only the dashboard must stay hidden.
    geometry = desktop.run(["xdotool", "getwindowgeometry", str(window_id)]).stdout
    return "1200x800" not in geometry


def test_config_round_trip_writes_sorted_pretty_json(program, desktop):
    cfg = {"zeta": 1, "alpha": {"b": [], "a": {}}, "Mid": "é \u2014 \"q\""}
    assert program.invoke("dashboard", "save_config", {"cfg": cfg}) == {"ok": None}
    text = (desktop.data_dir / "config.json").read_text(encoding="utf-8")
    assert text == ('{\n  "Mid": "é \u2014 \\"q\\"",\n  "alpha": {\n    "a": {},\n    "b": []\n  },\n'
                    '  "zeta": 1\n}')
    assert program.invoke("main", "load_config") == {"ok": cfg}
    assert not list(desktop.data_dir.glob("config*.tmp"))


def test_usage_and_notes_are_written_compact_with_keys_in_byte_order(program, desktop):
    # A new day after the underscore keys, as the pill's copy has it; U+E000 sorts before U+10000 in
    # UTF-8, after it in UTF-16 code units.
    answer = program.run_js("main", """return await fernShell.invoke('save_usage', {usage: {
        '_hours': {'2026-7-2': [1]}, '2026-7-10': {'b': 1, 'a': 2}, '\\u{10000}': 1, '\\ue000': 2, 'Z': 3}});""")
    assert answer == {"ok": None}
    written = '{"2026-7-10":{"a":2,"b":1},"Z":3,"_hours":{"2026-7-2":[1]},"\ue000":2,"\U00010000":1}'
    assert (desktop.data_dir / "usage.json").read_bytes() == written.encode()
    # Sent in order, with the escapes the writer makes and some it does not.
    answer = program.run_js("main", """return await fernShell.invoke('save_usage', {usage: {
        'a': {'q"\\\\': 'line\\nend\\u0001', 'r': 1.5, 's': -0}, 'b': [{'d': '\\u001f'}]}});""")
    assert answer == {"ok": None}
    assert (desktop.data_dir / "usage.json").read_bytes() == b'{"a":{"q\\"\\\\":"line\\nend\\u0001","r":1.5,"s":0},"b":[{"d":"\\u001f"}]}'
    answer = program.run_js("dashboard", """return await fernShell.invoke('save_notes', {notes: [
        {id: 'n1', t: 1, m: 2, title: 'T', body: 'B', pin: false}]});""")
    assert answer == {"ok": None}
    assert (desktop.data_dir / "notes.json").read_bytes() == (
        b'[{"body":"B","id":"n1","m":2,"pin":false,"t":1,"title":"T"}]')


def test_the_depth_limit_applies_to_the_saved_value_not_the_call(program, desktop):
    def nested(levels):
        return "null" if levels == 0 else "[" + nested(levels - 1) + "]"
    for levels in (126, 127):
        text = nested(levels)
        answer = program.run_js("dashboard", f"return await fernShell.invoke('save_config', {{cfg: {text}}});")
        assert answer == {"ok": None}, (levels, answer)
        assert (desktop.data_dir / "config.json").read_text().replace("\n", "").replace(" ", "") == text
    answer = program.run_js("dashboard", f"return await fernShell.invoke('save_config', {{cfg: {nested(128)}}});")
    assert answer.get("err") == "malformed call"
    # The same for a saved usage document, which goes as the call's text.
    assert program.run_js("main", f"return await fernShell.invoke('save_usage', {{usage: {nested(127)}}});") == {"ok": None}
    assert (desktop.data_dir / "usage.json").read_text() == nested(127)
    answer = program.run_js("main", f"return await fernShell.invoke('save_usage', {{usage: {nested(128)}}});")
    assert answer.get("err") == "malformed call"
    assert (desktop.data_dir / "usage.json").read_text() == nested(127)


def test_a_text_the_page_holds_comes_back_as_its_mark_alone(program):
    save = "return await fernShell.invoke('save_usage', {usage: arguments[0]});"
    load = "return await fernShell.invokeText('load_usage');"
    # The page always gets the whole text, unchanged or not.
    assert program.run_js("main", save, {"a": 1}) == {"ok": None}
    assert program.run_js("dashboard", load) == {"ok": '{"a":1}'}
    assert program.run_js("dashboard", load) == {"ok": '{"a":1}'}
    assert program.run_js("main", save, {"a": 2}) == {"ok": None}
    assert program.run_js("dashboard", load) == {"ok": '{"a":2}'}
    assert program.run_js("dashboard", "return await fernShell.invokeText('no_such_command');")["err"]
    # Between the bridge and the shell, the text goes only to a page holding another mark.
    raw = ("return await window.webkit.messageHandlers.fern.postMessage(JSON.stringify("
           "{t: 'invoke', cmd: 'load_usage', args: {}, have: arguments[0]}));")
    first = program.run_js("dashboard", raw, "")["ok"]
    assert first["text"] == '{"a":2}' and len(first["mark"]) == 32
    assert program.run_js("dashboard", raw, first["mark"]) == {"ok": {"mark": first["mark"]}}
    assert program.run_js("dashboard", raw, "0" * 32)["ok"] == first
    assert program.run_js("main", save, {"a": 3}) == {"ok": None}
    assert program.run_js("dashboard", raw, first["mark"])["ok"]["text"] == '{"a":3}'


def test_bad_calls_reject_with_text(shared_program):
    program = shared_program
    cases = [
        ("get_idle_sec", {}, "not found"),
        ("LOAD_CONFIG", {}, "not found"),
        ("resize", {"width": 200}, "height"),
        ("resize", {"width": "200", "height": 100}, "width"),
        ("set_overlay_aot", {"on": 1}, "on"),
    ]
    for cmd, args, fragment in cases:
        answer = program.invoke("main", cmd, args)
        assert "err" in answer and fragment in answer["err"], (cmd, answer)
    # Keys no command reads are ignored.
    assert program.invoke("main", "set_overlay_aot", {"on": True, "extra": 5}) == {"ok": None}


def test_page_event_reaches_both_pages(shared_program):
    program = shared_program
    record_events(program, "main", "config-changed")
    record_events(program, "dashboard", "config-changed")
    assert program.run_js("dashboard", "return await fernShell.emit('config-changed');") == {"ok": None}
    for label in ("main", "dashboard"):
        assert wait_for(lambda: heard(program, label)) == [["config-changed", None]]


def test_shell_refuses_window_changes_but_answers_queries(shared_program):
    program = shared_program
    for cmd in ("window.hide", "window.set_position", "window.show", "window.set_always_on_top"):
        answer = program.run_js("main", "return await fernShell.shell(arguments[0], {x: 5, y: 5});", cmd)
        assert "not allowed" in answer.get("err", ""), (cmd, answer)
    assert program.run_js("main", "return await fernShell.shell('app.version');") == {"ok": program_version()}
    assert program.run_js("main", "return await fernShell.getVersion();") == {"ok": program_version()}


def test_shell_commands_reject_arguments_of_the_wrong_kind_and_the_program_runs_on(shared_program):
    program = shared_program
    cases = [
        ("event.emit", "{event: 5}", "expected a string, found number"),
        ("event.emit", "{event: null}", "expected a string, found null"),
        ("event.emit", "7", "missing required key event"),
        ("event.emit_to", "{event: 'x', target: 5}", "expected a string, found number"),
        ("event.emit_to", "{event: 'x'}", "missing required key target"),
        ("event.emit_to", "{event: 'Not Kebab', target: 'main'}", "invalid event name"),
    ]
    for cmd, args, text in cases:
        answer = program.run_js("main", f"return await fernShell.shell(arguments[0], {args});", cmd)
        assert text in answer.get("err", ""), (cmd, args, answer)
    record_events(program, "dashboard", "welcome")
    assert program.run_js("main", "return await fernShell.shell('event.emit_to', "
                                  "{event: 'welcome', target: 'dashboard', payload: 1});") == {"ok": None}
    assert wait_for(lambda: heard(program, "dashboard")) == [["welcome", 1]]
    assert program.run_js("main", "return await fernShell.shell('app.version');") == {"ok": program_version()}


def test_page_policy_blocks_inline_script_and_network_allows_data_images(shared_program):
    program = shared_program
    hits = []

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            hits.append(self.path)
            self.send_response(200)
            self.end_headers()

        def log_message(self, *a):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        result = program.run_js("dashboard", """
            const violations = [];
            document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
            const s = document.createElement('script');
            s.textContent = 'window.__inlineRan = true';
            document.body.appendChild(s);
            let fetched = 'no';
            try { await fetch('http://127.0.0.1:' + arguments[0] + '/x'); fetched = 'yes'; } catch (e) {}
            const img = new Image();
            const loaded = await new Promise((r) => { img.onload = () => r(true); img.onerror = () => r(false); img.src = arguments[1]; });
            await new Promise((r) => setTimeout(r, 200));
            return { inline: !!window.__inlineRan, fetched, loaded, violations };
        """, server.server_address[1], PNG_1PX)["ok"]
    finally:
        server.shutdown()
    assert result["inline"] is False
    assert result["fetched"] == "no" and hits == []
    assert result["loaded"] is True
    assert any(v.startswith("script-src") for v in result["violations"])
    assert any(v.startswith("connect-src") for v in result["violations"])


def test_second_launch_hands_over_and_exits(program, desktop):
    record_events(program, "dashboard", "go-tab", "welcome")
    pid = program.pid()
    before = set(window_ids(desktop, pid))
    for extra in ([], ["--minimized"], ["a|b"]):
        started = time.monotonic()
        second = desktop.run([str(BINARY), *extra], timeout=20, cwd="/")
        assert second.returncode == 0, second.stderr
        assert time.monotonic() - started < 10
    events = wait_for(lambda: (h := heard(program, "dashboard")) and len(h) >= 6 and h)
    assert events == [["go-tab", "home"], ["welcome", None]] * 3
    # The running instance brought its dashboard forward; no new process kept any window.
    assert program.run_js("dashboard", "return await fernShell.shell('window.is_visible')") == {"ok": True}
    assert set(window_ids(desktop, pid)) == before
    assert program_pids(desktop) == [pid]


def test_version_and_help_answer_and_end_with_or_without_a_running_copy(program, desktop, tmp_path):
    record_events(program, "dashboard", "go-tab", "welcome")
    pid = program.pid()
    home = tmp_path / "home"
    home.mkdir()
    bare = {"PATH": os.environ["PATH"], "HOME": str(home)}  # no display, no session bus
    cases = [
        (["--version"], lambda out: out == f"Fernstroll {program_version()}\n"),
        (["--help"], lambda out: out.startswith("Usage: fernstroll") and "--minimized" in out
         and "--version" in out and "--help" in out),
        (["--minimized", "--version"], lambda out: out == f"Fernstroll {program_version()}\n"),
    ]
    for args, good in cases:
        for where, run in (("beside the running copy", lambda a: desktop.run([str(BINARY), *a], timeout=10)),
                           ("with no display", lambda a: subprocess.run([str(BINARY), *a], env=bare, cwd=home,
                                                                        capture_output=True, text=True, timeout=10))):
            done = run(args)
            assert done.returncode == 0 and good(done.stdout), (args, where, done.stdout, done.stderr)
            assert done.stderr == "", (args, where, done.stderr)
    # Nothing was handed to the running copy, nothing started, nothing written.
    time.sleep(1)
    assert heard(program, "dashboard") == []
    assert program_pids(desktop) == [pid]
    assert list(home.rglob("*")) == []


def test_a_hidden_page_takes_only_the_latest_pill_state_when_it_shows(desktop):
    program = Program(desktop, args=["--minimized"])
    try:
        record_events(program, "dashboard", "hud-state")
        time.sleep(4)
        assert heard(program, "dashboard") == [], "a hidden page is not woken every second"
        assert program.invoke("main", "open_dashboard", {"tab": "overview"}) == {"ok": None}
        first = wait_for(lambda: heard(program, "dashboard"), what="the pill's state on show")
        # The latest state at once, not the seconds it missed one by one.
        assert len(first) <= 2 and first[0][1]["elapsed"] >= 3, first
        time.sleep(2.5)
        assert len(heard(program, "dashboard")) >= len(first) + 2, "shown, it hears every second again"
    finally:
        program.close()


def test_pages_hear_their_own_window_move_and_focus(program):
    program.run_js("main", "window.__moves = []; await fernShell.onMoved((e) => window.__moves.push(e.payload));")
    program.run_js("dashboard", "window.__moves = []; await fernShell.onMoved((e) => window.__moves.push(e.payload));")
    program.run_js("dashboard", "window.__focus = []; await fernShell.onFocusChanged((e) => window.__focus.push(e.payload));")
    assert program.invoke("main", "show_window") == {"ok": None}
    assert program.invoke("main", "move_window", {"x": 321, "y": 234}) == {"ok": None}
    moves = wait_for(lambda: [m for m in program.run_js("main", "return window.__moves;")["ok"]
                              if m == {"x": 321, "y": 234}], what="move notification")
    assert moves
    assert not any(m == {"x": 321, "y": 234} for m in program.run_js("dashboard", "return window.__moves;")["ok"])
    bounds = program.invoke("main", "get_bounds")["ok"]
    assert (bounds["x"], bounds["y"]) == (321, 234)
    # The dashboard shows itself, focused, at start: once it has, hiding it and showing it again is a
    # focus change the page hears. Closed before its own show (a slow start), it would show again.
    def dashboard_visible():
        return program.run_js("dashboard", "return await fernShell.shell('window.is_visible')")["ok"]
    wait_for(dashboard_visible, what="the dashboard's own show at start")
    assert program.invoke("dashboard", "close_dashboard") == {"ok": None}
    wait_for(lambda: dashboard_visible() is False, what="dashboard hidden")
    assert program.invoke("dashboard", "show_self") == {"ok": None}
    assert wait_for(lambda: True in program.run_js("dashboard", "return window.__focus;")["ok"], what="focus")


def test_close_request_hides_and_the_program_stays(program, desktop):
    assert program.invoke("dashboard", "show_self") == {"ok": None}
    assert wait_for(lambda: program.run_js("dashboard", "return await fernShell.shell('window.is_visible')")["ok"])
    pid = program.pid()
    dash = [w for w in window_ids(desktop, pid) if "1200x800" in desktop.run(
        ["xdotool", "getwindowgeometry", str(w)]).stdout]
    assert dash
    desktop.run(["xdotool", "windowactivate", "--sync", str(dash[-1])])
    desktop.run(["xdotool", "key", "alt+F4"])  # the window manager's close
    wait_for(lambda: program.run_js("dashboard", "return await fernShell.shell('window.is_visible')")["ok"] is False,
             what="dashboard hidden")
    assert program.pid() == pid


def test_timers_keep_their_pace_in_a_hidden_window(desktop):
    # The pill counts every second even while the user has hidden it.
    program = Program(desktop, args=["--minimized"])
    try:
        ticks, state = program.run_js("dashboard", """
            let n = 0;
            const id = setInterval(() => n++, 200);
            await new Promise((r) => setTimeout(r, 3000));
            clearInterval(id);
            return [n, document.visibilityState];
        """)["ok"]
    finally:
        program.close()
    assert state == "hidden"
    assert ticks >= 12


def test_resize_shrinks_and_grows_the_pill_window(program):
    assert program.invoke("main", "show_window") == {"ok": None}
    for width, height, want in ((150, 90, (150, 90)), (10, 10, (120, 80)), (400, 300, (400, 300))):
        assert program.invoke("main", "resize", {"width": width, "height": height}) == {"ok": None}
        wait_for(lambda: (lambda b: (b["w"], b["h"]) == want)(program.invoke("main", "get_bounds")["ok"]),
                 what=f"pill at {want}")
    assert program.invoke("main", "resize_on_monitor", {"width": 10, "height": 10}) == {"ok": None}
    wait_for(lambda: (lambda b: (b["w"], b["h"]) == (60, 30))(program.invoke("main", "get_bounds")["ok"]),
             what="pill at 60 x 30")


def test_a_lone_surrogate_in_a_saved_text_does_not_lose_the_save(program, desktop):
    answer = program.run_js("main", "return await fernShell.invoke('save_config', {cfg: {task: 'a\\ud800b', ok: 1}});")
    assert answer == {"ok": None}
    assert desktop.read_json("config.json") == {"task": "a\ufffdb", "ok": 1}


def test_pages_load_again_after_their_process_is_killed_again_and_again(desktop):
    # The pages' process can die under the program (a crash, the out-of-memory killer): the pill
    # comes back to life and the program goes on; a process that keeps dying is restarted ever more
    # slowly, never given up on. Without WebDriver, whose session ends with the process: the pill's
    # timer must move.
    proc = desktop.spawn([str(BINARY), "--minimized"])

    def web_processes():
        out = subprocess.run(["pgrep", "-P", str(proc.pid), "-f", "WebKitWebProcess"], capture_output=True, text=True)
        return {int(p) for p in out.stdout.split()}

    def pill():
        shown = [w for w in window_ids(desktop, proc.pid) if is_mapped(desktop, w) and _is_pill(desktop, w)]
        return shown[0] if shown else None

    def live(window):
        def shot():
            return subprocess.run(["xwd", "-silent", "-id", str(window)], env=desktop.env, capture_output=True).stdout
        first = shot()
        time.sleep(1.2)
        return first != shot()

    window = wait_for(pill, timeout=30, what="pill shown")
    wait_for(lambda: live(window), timeout=20, what="the pill's timer moving")
    for _ in range(3):
        before = web_processes()
        for p in before:
            os.kill(p, signal.SIGKILL)
        wait_for(lambda: web_processes() - before, timeout=20, what="a new process for the pages")
        wait_for(lambda: live(window), timeout=30, what="the pill's timer moving again")

    # The fourth end within the minute: the program stays, and its pages come back after a pause.
    before = web_processes()
    for p in before:
        os.kill(p, signal.SIGKILL)
    wait_for(lambda: live(window), timeout=30, what="the pill's timer moving after the pause")
    assert proc.poll() is None


def test_a_start_without_a_display_ends_with_code_1_and_says_why(desktop):
    # Exit code 1, not a signal: a crash reporter would record an abort as a crash.
    env = {k: v for k, v in desktop.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    done = subprocess.run([str(BINARY), "--minimized"], env=env, capture_output=True, text=True, timeout=30)
    assert done.returncode == 1, (done.returncode, done.stderr)
    assert "error while running Fernstroll: cannot open the display" in done.stderr.splitlines()
