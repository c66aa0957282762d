"""A hostile page: malformed calls to every command and every shell command, from each page. The
program answers each with a rejection or a value and keeps running."""

import pytest

from harness import Desktop, Program

# The command table as a page sees it: argument names and kinds. quit_app is left out: it takes no
# arguments, so every call to it, however malformed, rightly ends the program.
COMMANDS = {
    "load_config": {}, "save_config": {"cfg": "any"}, "resize": {"width": "number", "height": "number"},
    "resize_on_monitor": {"width": "number", "height": "number"}, "move_window": {"x": "number", "y": "number"},
    "get_bounds": {}, "cursor_inside": {}, "show_window": {}, "hide_window": {}, "start_drag": {},
    "open_dashboard": {"tab": "string"}, "close_dashboard": {}, "set_overlay_aot": {"on": "bool"},
    "load_usage": {}, "save_usage": {"usage": "any"}, "load_notes": {}, "save_notes": {"notes": "any"},
    "win_minimize": {}, "win_toggle_maximize": {}, "show_self": {}, "launched_minimized": {},
    "get_idle_secs": {}, "get_active_app": {}, "get_app_icon": {}, "get_autostart": {},
    "set_autostart": {"enable": "bool"}, "enable_hotkeys": {"on": "bool"}, "pending_update": {},
    "check_for_updates": {}, "install_update": {},
}
SHELL_COMMANDS = [
    "app.version", "app.name", "app.identifier", "window.label", "window.title", "window.scale_factor",
    "window.is_visible", "window.is_maximized", "window.is_focused", "window.outer_position",
    "window.cursor_position", "window.outer_size", "window.current_monitor", "event.emit", "event.emit_to",
]

# Values of every kind, built in the page (JSON cannot carry some of them): `$big` is a string of a
# million characters, `$lone` one with an unpaired surrogate, `$deepN` arrays nested N deep.
HOSTILE = [None, "7", 7, True, [], {}, "$big", "$lone", 1e308, -1e308, 5e-324, 2**64, "$deep127", "$deep129"]
WHOLE_ARGS = [None, 5, "x", [], "$big", "$deep129"]  # the arguments object itself of another kind


def command_cases():
    cases = []
    for cmd, kinds in COMMANDS.items():
        cases += [{"t": "invoke", "cmd": cmd, "args": a} for a in WHOLE_ARGS]
        for name in kinds:
            cases.append({"t": "invoke", "cmd": cmd, "args": {k: 1 for k in kinds if k != name}})  # missing
            for v in HOSTILE:
                if kinds[name] == "any" and v in ("$big", "$deep127"):
                    continue  # a well-formed save of a big document: not malformed, only slow
                cases.append({"t": "invoke", "cmd": cmd, "args": {**{k: 1 for k in kinds}, name: v}})
        if not kinds:
            cases.append({"t": "invoke", "cmd": cmd, "args": {"unexpected": "$lone", "more": "$deep129"}})
    return cases


def shell_cases():
    cases = []
    for cmd in SHELL_COMMANDS:
        cases += [{"t": "shell", "cmd": cmd, "args": a} for a in WHOLE_ARGS]
        for v in HOSTILE:
            cases.append({"t": "shell", "cmd": cmd, "args": {"event": v, "target": "main", "payload": v}})
        if cmd == "event.emit_to":
            cases += [{"t": "shell", "cmd": cmd, "args": {"event": "x", "target": t}}
                      for t in (None, 5, [], "$big", "$lone", "nobody")]
    cases += [{"t": "shell", "cmd": c, "args": {}} for c in (None, 5, "", "$big", "$lone", "window.close", "app.exit")]
    cases += [{"t": "emit", "event": e, "payload": "$deep127"} for e in (None, 5, "", "$big", "$lone", "a b")]
    return cases


# Messages past what fernShell would send: not JSON, not an object, nested past any limit, lone
# surrogates written as escapes, unknown call kinds.
RAW = [
    "$raw:5", "$raw:null", "$raw:{}", "$raw:[]",
    "not json", "", "{", '{"t":5}', '{"t":"invoke"}', '{"t":"invoke","cmd":5}', '{"t":"nope"}',
    '{"t":"invoke","cmd":"resize","args":{"width":"\\ud800","height":1}}',
    '{"t":"invoke","cmd":"open_dashboard","args":{"tab":"\\udc00\\ud800"}}',
    '{"t":"shell","cmd":"event.emit","args":{"event":"\\ud800"}}',
    '{"t":"invoke","cmd":"move_window","args":{"x":1e400,"y":-1e400}}',
    '{"t":"invoke","cmd":"save_config","args":{"cfg":$deep100000}}',
    "$deep100000",
]

# Sends each call and settles it as {ok} or {err}, never longer than the timeout; `$` markers are
# made into their values first.
SEND = r"""
const [calls, raws, timeoutMs] = arguments;
const deep = (n) => '['.repeat(n) + ']'.repeat(n);
const make = (v) => {
  if (typeof v === 'string' && v.startsWith('$')) {
    if (v === '$big') return 'x'.repeat(1000000);
    if (v === '$lone') return 'a\ud800b';
    if (v.startsWith('$deep')) return JSON.parse(deep(Number(v.slice(5))));
  }
  if (Array.isArray(v)) return v.map(make);
  if (v && typeof v === 'object') return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, make(x)]));
  return v;
};
const handler = window.webkit.messageHandlers.fern;
const send = (c) => c.t === 'invoke' ? fernShell.invoke(make(c.cmd), make(c.args))
  : c.t === 'shell' ? fernShell.shell(make(c.cmd), make(c.args))
  : fernShell.emit(make(c.event), make(c.payload));
const sendRaw = (r) => handler.postMessage(
  r.startsWith('$raw:') ? JSON.parse(r.slice(5)) : r.replace(/\$deep(\d+)/g, (_, n) => deep(Number(n))));
const settle = (p) => Promise.race([
  Promise.resolve().then(p).then(() => 'ok', () => 'err'),
  new Promise((resolve) => setTimeout(() => resolve('timeout'), timeoutMs)),
]);
const out = [];
for (const c of calls) out.push(await settle(() => send(c)));
for (const r of raws) out.push(await settle(() => sendRaw(r)));
return out;
"""

# All of the cases at once, over and over, up to 10,000 calls in flight.
FLOOD = r"""
const [calls, total] = arguments;
const light = calls.filter((c) => !JSON.stringify(c).includes('$big') && c.cmd !== 'check_for_updates');
const pending = [];
for (let i = 0; i < total; i++) {
  const c = light[i % light.length];
  const call = c.t === 'invoke' ? fernShell.invoke(c.cmd, c.args) : c.t === 'shell' ? fernShell.shell(c.cmd, c.args)
    : fernShell.emit(c.event, c.payload);
  pending.push(call.then(() => 'ok', () => 'err'));
}
const results = await Promise.all(pending);
return {ok: results.filter((r) => r === 'ok').length, err: results.filter((r) => r === 'err').length};
"""


@pytest.fixture(scope="module")
def hostile_program():
    desktop = Desktop()
    program = Program(desktop)
    program.driver.set_script_timeout(300)
    yield program
    program.close()
    desktop.close()


def still_running(program, label):
    return program.invoke(label, "launched_minimized") == {"ok": False}


@pytest.mark.parametrize("label", ["main", "dashboard"])
def test_every_malformed_call_is_answered_and_the_program_lives(hostile_program, label):
    pid = hostile_program.pid()
    calls = command_cases() + shell_cases()
    outcomes = hostile_program.run_js(label, SEND, calls, RAW, 15000)["ok"]
    unsettled = [c for c, o in zip(calls + RAW, outcomes) if o == "timeout"]
    assert unsettled == []
    assert len(outcomes) == len(calls) + len(RAW)
    # A call to a command that takes arguments, with no argument object or one lacking a key, is a
    # rejection, not an answer.
    for c, o in zip(calls, outcomes):
        kinds = COMMANDS.get(c["cmd"]) if c["t"] == "invoke" else None
        if kinds and (not isinstance(c["args"], dict) or not set(kinds) <= set(c["args"])):
            assert o == "err", c
    assert outcomes[len(calls):] == ["err"] * len(RAW)
    assert still_running(hostile_program, label)
    assert hostile_program.pid() == pid


@pytest.mark.parametrize("label", ["main", "dashboard"])
def test_ten_thousand_malformed_calls_at_once(hostile_program, label):
    pid = hostile_program.pid()
    answer = hostile_program.run_js(label, FLOOD, command_cases() + shell_cases(), 10000)["ok"]
    assert answer["ok"] + answer["err"] == 10000
    assert answer["err"] > 0
    assert still_running(hostile_program, label)
    assert hostile_program.pid() == pid
