"""The pill's tracking on the real program: counting, saving, breaks, the quit flush, a bad file."""

import json

from harness import Program, pill_keys, wait_for
from testkit.tracking import PointerMover, day_key, front_window, pill_config, quit_and_wait


def test_counting_fills_both_documents(program, desktop, tmp_path):
    front_window(desktop, tmp_path)
    with PointerMover(desktop):
        cfg = wait_for(lambda: (c := desktop.read_json("config.json")) and c.get("life", {}).get("screenSec", 0) >= 30 and c,
                       timeout=60, what="the settings write of the 30th counted second")
        assert pill_keys() <= set(cfg)
        assert cfg["stats"]["date"] == day_key()

        app = program.invoke("main", "get_active_app")["ok"]
        assert app, "the test window is in front"
        usage = wait_for(lambda: (u := desktop.read_json("usage.json")) and u.get(day_key(), {}).get(app, 0) >= 30 and u,
                         timeout=20, what="usage of the test window")
    today = day_key()
    assert sum(usage["_hours"][today]) >= usage[today][app]
    assert len(usage["_hours"][today]) == 24
    assert set(usage["_stats"][today]) >= {"b", "l", "off"}
    assert usage["_icons"][app].startswith("data:image/png;base64,")


# Away for the stored break threshold: short here, so the test waits seconds, not the default two
# minutes (the threshold's own rule is the engine's unit tests').
BREAK_SEC = 6


def test_a_break_is_folded_after_the_threshold_away(desktop):
    desktop.data_dir.mkdir(parents=True)
    (desktop.data_dir / "config.json").write_text(json.dumps({"brkSec": BREAK_SEC}))
    program = Program(desktop)
    try:
        desktop.run(["xdotool", "mousemove", "800", "500"])
        # The pill shows the break once the idle time reaches the threshold; coming back folds it.
        wait_for(lambda: program.run_js("main", "return document.querySelector('.timer.rest') !== null")["ok"],
                 timeout=BREAK_SEC + 20, what="the break on the pill")
        desktop.run(["xdotool", "mousemove", "820", "520"])
        cfg = wait_for(lambda: (c := desktop.read_json("config.json")) and c.get("life", {}).get("breaks") == 1 and c,
                       timeout=10, what="the folded break in the settings")
        assert cfg["life"]["offScreenSec"] >= BREAK_SEC
        assert cfg["life"]["currentStreak"] == 1
        usage = wait_for(lambda: (u := desktop.read_json("usage.json")) and u.get("_breaks") and u,
                         timeout=10, what="the break log")
        assert len(usage["_breaks"]) == 1
        assert usage["_breaks"][0]["dur"] >= BREAK_SEC
        assert usage["_stats"][day_key()]["off"] >= BREAK_SEC
    finally:
        program.close()


def test_quit_writes_both_files_before_the_process_ends(desktop):
    program = Program(desktop)
    try:
        wait_for(lambda: (c := pill_config(program)) and c["life"]["screenSec"] >= 3, timeout=20,
                 what="a few counted seconds")
        counted = pill_config(program)["life"]["screenSec"]
        # before the 30th counted second only the position memory may have written the settings
        early = desktop.read_json("config.json")
        assert early is None or early["life"]["screenSec"] < counted
        quit_and_wait(program)
    finally:
        program.close()
    cfg = desktop.read_json("config.json")
    assert cfg["life"]["screenSec"] >= counted
    assert isinstance(desktop.read_json("usage.json"), dict)


def test_a_corrupt_usage_file_is_kept_aside_and_counting_goes_on(desktop):
    desktop.data_dir.mkdir(parents=True)
    broken = b'{"2026-7-5": {"code": 12'
    (desktop.data_dir / "usage.json").write_bytes(broken)
    program = Program(desktop)
    try:
        wait_for(lambda: (c := pill_config(program)) and c["life"]["screenSec"] >= 3, timeout=20,
                 what="counting")
        quit_and_wait(program)
    finally:
        program.close()
    kept = list(desktop.data_dir.glob("usage.json.corrupt-*"))
    assert [p.read_bytes() for p in kept] == [broken]
    assert isinstance(desktop.read_json("usage.json"), dict)
    assert desktop.read_json("config.json")["life"]["screenSec"] >= 3
