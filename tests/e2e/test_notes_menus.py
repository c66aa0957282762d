"""Notes and the right-click menu on the real program: autosave into notes.json, a restart, a note
made before the start-up load answers, a broken file kept aside, the quit flush; hiding and
stopping the tracking of an application from its row, "Copy value" onto the X clipboard while a
page reads nothing of it, and screenshots of Notes and an open menu in both themes."""

import json
import os
import subprocess
import time
from pathlib import Path

import pytest
from selenium.webdriver.common.action_chains import ActionChains

from harness import Program, wait_for
from testkit.dashboard import OWN_BOX, dash, dashboard_window, screen_point, started
from testkit.tracking import PointerMover, day_key, front_window, quit_and_wait

SHOTS = Path(os.environ.get("FERNSTROLL_SHOTS", Path(__file__).resolve().parents[2] / "build" / "shots"))


def shown(program):
    started(program)
    wait_for(lambda: dash(program, "return await fernShell.shell('window.is_visible')"), what="dashboard shown")
    wait_for(lambda: dash(program, "return document.getElementById('welcome').hidden"), timeout=5, what="splash gone")


def open_tab(program, tab):
    dash(program, "document.querySelector(`.mt-navi[data-tab=\"${arguments[0]}\"]`).click();", tab)


def click(program, css):
    dash(program, "document.querySelector(arguments[0]).click();", css)


def type_into(program, element_id, text):
    """Real key presses into a field (the driver's keyboard, to the focused element)."""
    dash(program, "document.getElementById(arguments[0]).focus();", element_id)
    ActionChains(program.page("dashboard")).send_keys(text).perform()


def write_file(desktop, name, text):
    desktop.data_dir.mkdir(parents=True, exist_ok=True)
    (desktop.data_dir / name).write_text(text)


def notes_file(desktop):
    return desktop.read_json("notes.json") or []


def disk_note(i, title):
    at = int(time.time() * 1000) - i * 3600 * 1000 * 7  # some hours apart, the newest first
    return {"id": f"ndisk{i}", "t": at, "m": at, "title": title, "body": "", "pin": False}


def test_a_typed_note_is_saved_after_a_pause_and_survives_a_restart(desktop):
    program = Program(desktop)
    try:
        shown(program)
        open_tab(program, "notes")
        click(program, ".nt-new")
        wait_for(lambda: len(notes_file(desktop)) == 1, what="the new note's save")
        type_into(program, "ntTitle", "Walk at lunch")
        type_into(program, "ntBody", "Out for twenty minutes 🌿")
        last_key = time.monotonic()
        # Keystrokes do not each write the file.
        assert notes_file(desktop)[0]["body"] == ""
        saved = wait_for(lambda: (n := notes_file(desktop)) and n[0]["body"] == "Out for twenty minutes 🌿" and n,
                         what="the autosave")
        print(f"autosave landed {time.monotonic() - last_key:.2f} s after the last key")
        assert saved[0]["title"] == "Walk at lunch"
        assert dash(program, "return document.getElementById('ntSaved').textContent") == "Saved"
        # Typed and gone before the autosave: the quit flush writes it.
        ActionChains(program.page("dashboard")).send_keys(" and back").perform()
        quit_and_wait(program)
        assert notes_file(desktop)[0]["body"] == "Out for twenty minutes 🌿 and back"
    finally:
        program.close()

    program = Program(desktop)
    try:
        started(program)
        open_tab(program, "notes")
        rows = wait_for(lambda: dash(program, "return [...document.querySelectorAll('.nt-row .nt-rt')].map(e => e.textContent)"),
                        what="the notes list")
        assert rows == ["Walk at lunch"]
        assert notes_file(desktop)[0]["body"] == "Out for twenty minutes 🌿 and back"
    finally:
        program.close()


# Runs in the page at once after a (re)load: reports whether the start-up load of the notes has
# answered, and when it has not, makes a note there and then.
MAKE_EARLY_NOTE = """
    const asked = !!document.querySelector('#warnOpts input');  // the start has asked for the notes
    const count = document.getElementById('ntCount').textContent;
    if (!asked || count !== '0 notes') return count;
    document.querySelector('.nt-new').click();
    const title = document.getElementById('ntTitle');
    title.value = 'Typed at once';
    title.dispatchEvent(new Event('input', { bubbles: true }));
    return 'made';
"""


def test_a_note_made_before_the_load_answers_is_kept_with_those_on_disk(desktop):
    on_disk = [disk_note(1, "From last week"), disk_note(2, "From yesterday")]
    write_file(desktop, "notes.json", json.dumps(on_disk))
    program = Program(desktop)
    try:
        started(program)
        driver = program.page("dashboard")
        # A page load starts the dashboard afresh; the driver gets in right after it, often before
        # the answer to the notes load has arrived.
        for _ in range(30):
            driver.refresh()
            if driver.execute_script(MAKE_EARLY_NOTE) == "made":
                break
        else:
            pytest.fail("never reached the page before its notes load answered")
        # The title is written by the autosave, which may follow the merged save of the new note.
        notes = wait_for(lambda: (n := notes_file(desktop)) and len(n) == 3 and n[2]["title"] and n,
                         what="the merged save")
        assert [n["title"] for n in notes] == ["From last week", "From yesterday", "Typed at once"]
        assert notes[:2] == on_disk
        assert wait_for(lambda: dash(program, "return document.getElementById('ntCount').textContent") == "3 notes")
    finally:
        program.close()


def test_a_broken_notes_file_is_kept_aside_before_the_first_save(desktop):
    broken = '[{"id": "n1", "title": "half a no'
    write_file(desktop, "notes.json", broken)
    program = Program(desktop)
    try:
        started(program)
        open_tab(program, "notes")
        assert dash(program, "return document.getElementById('ntCount').textContent") == "0 notes"
        click(program, ".nt-new")
        wait_for(lambda: isinstance(desktop.read_json("notes.json"), list), what="the first save")
        kept = sorted(desktop.data_dir.glob("notes.json.corrupt-*"))
        assert len(kept) == 1
        assert kept[0].read_text() == broken
    finally:
        program.close()


def right_click(program, css):
    """A right-click at the middle of an element, as the page receives one (zoomed pointer units)."""
    return dash(program, """
        const el = document.querySelector(arguments[0]);
        const r = el.getBoundingClientRect();
        const ev = new MouseEvent('contextmenu', { bubbles: true, cancelable: true,
          clientX: (r.left + r.width / 2) * 0.9, clientY: (r.top + r.height / 2) * 0.9 });
        el.dispatchEvent(ev);
        return ev.defaultPrevented;
    """, css)


def choose(program, label):
    found = dash(program, """
        const b = [...document.querySelectorAll('#ctxMenu .mt-ctx-i')]
          .find((e) => e.querySelector(':scope > .mt-ctx-lb').textContent === arguments[0]);
        b?.click();
        return !!b;
    """, label)
    assert found, f"no menu entry {label!r}"


def app_row(program, exe):
    """The Insights table's row of the application (a row of the same markup put into the page when
    that view draws none, as for the front window of the stop-tracking case)."""
    open_tab(program, "stats")
    css = f'.mt-trow[data-exe="{exe}"]'
    if not dash(program, "return !!document.querySelector(arguments[0])", css):
        dash(program, """
            const row = document.createElement('div');
            row.className = 'mt-trow';
            row.dataset.exe = arguments[0];
            row.dataset.dur = '1h';
            row.textContent = arguments[0];
            row.style.cssText = 'position:fixed;left:300px;top:300px;padding:10px;background:#fff';
            document.getElementById('mt').append(row);
        """, exe)
    return css


def stamp_total(program):
    """Today's screen time as the note stamp reads it: hidden applications are left out."""
    open_tab(program, "notes")
    dash(program, "document.querySelector('.nt-new').click();")
    dash(program, "document.getElementById('ntStamp').click();")
    text = dash(program, "return document.getElementById('ntBody').value")
    return text.split(" · ")[2]


def test_hide_from_stats_takes_an_application_out_of_the_totals(desktop):
    today = day_key()
    write_file(desktop, "usage.json", json.dumps({today: {"code": 3600, "steam": 1800}}))
    program = Program(desktop)
    try:
        shown(program)
        assert stamp_total(program) == "1h 30m screen"
        css = app_row(program, "steam")
        assert dash(program, "return !!document.querySelector('[data-panel=\"stats\"] ' + arguments[0])", css), \
            "the Insights table's own row"
        assert right_click(program, css) is True
        choose(program, "Hide from stats")
        cfg = wait_for(lambda: (c := desktop.read_json("config.json")) and c.get("hideApps") and c, what="the settings write")
        assert cfg["hideApps"] == {"steam": True}
        assert stamp_total(program) == "1h screen"
        # No list of any tab names it any more.
        listed = dash(program, "return [...document.querySelectorAll('[data-panel] [data-exe]')].map(e => e.dataset.exe)")
        assert "steam" not in [e.lower() for e in listed]
    finally:
        program.close()


def test_stop_tracking_from_a_row_stops_the_pill_counting_it(desktop, tmp_path):
    front_window(desktop, tmp_path)

    def activate():
        ids = desktop.run(["xdotool", "search", "--name", "tracked test window"]).stdout.split()
        desktop.run(["xdotool", "windowactivate", "--sync", ids[-1]])

    with PointerMover(desktop):
        program = Program(desktop)
        try:
            shown(program)
            activate()
            app = wait_for(lambda: (a := program.invoke("main", "get_active_app").get("ok")) and a != "fernstroll" and a,
                           what="the test window in front")
            time.sleep(3)  # a few counted seconds
            css = app_row(program, app)
            right_click(program, css)
            choose(program, "Stop tracking this app")
            wait_for(lambda: (desktop.read_json("config.json") or {}).get("noTrack") == {app.lower(): True},
                     what="the settings write")
            wait_for(lambda: app.lower() in (program.run_js("main", "return (await window.fs.getConfig()).noTrack")["ok"] or {}),
                     what="the pill taking the change over")
            quit_and_wait(program)
        finally:
            program.close()
        counted = seconds_of(desktop.read_json("usage.json"), app)
        assert counted > 0  # it was counted until the menu stopped it

        program = Program(desktop)
        try:
            shown(program)  # the dashboard shows itself after the pill: it must not take the front later
            activate()
            wait_for(lambda: program.invoke("main", "get_active_app").get("ok") == app, what="the test window in front")
            time.sleep(8)
            quit_and_wait(program)
        finally:
            program.close()
    assert seconds_of(desktop.read_json("usage.json"), app) == counted


def seconds_of(usage, app):
    # Over every day: a run across the day's start hour counts into two.
    return sum(day.get(app, 0) for key, day in (usage or {}).items() if not key.startswith("_") and isinstance(day, dict))


def test_a_page_reads_nothing_of_the_clipboard_while_a_clicked_copy_value_reaches_it(program, desktop):
    shown(program)

    def clipboard():
        out = desktop.run(["xclip", "-o", "-selection", "clipboard"], timeout=5)
        return out.stdout if out.returncode == 0 else None

    # Another program owns the clipboard; no page may read what it holds.
    secret = "copied by another program"
    other = desktop.spawn(["xclip", "-quiet", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE)
    other.stdin.write(secret.encode())
    other.stdin.close()
    wait_for(lambda: clipboard() == secret, what="the other program's clipboard")
    read = dash(program, """
        const area = document.createElement('textarea');
        document.body.append(area);
        area.focus();
        const pasted = document.execCommand('paste');
        const text = area.value;
        area.remove();
        let asked = 'not offered';
        if (navigator.clipboard?.readText) {
          asked = await Promise.race([
            navigator.clipboard.readText().then((t) => 'read: ' + t, () => 'refused'),
            new Promise((r) => setTimeout(() => r('no answer'), 2000))]);
        }
        return { pasted, text, asked };
    """)
    assert read["pasted"] is False and read["text"] == ""
    assert read["asked"] in ("refused", "no answer", "not offered"), read

    number = "12345678901234567"
    dash(program, """
        const cell = document.createElement('div');
        cell.className = 'mt-mcell';
        cell.id = 'longCell';
        cell.innerHTML = '<div class="mt-ml">Seconds</div><div class="mt-mv tnum"></div>';
        cell.querySelector('.mt-mv').textContent = arguments[0];
        cell.style.cssText = 'position:fixed;left:400px;top:200px;padding:12px;background:#fff';
        document.getElementById('mt').append(cell);
    """, number)
    # The user's own clicks: a right click on the cell, then a click on the menu's first entry.
    win = dashboard_window(desktop, program)
    x, y = screen_point(program, desktop, win, "#longCell .mt-ml")
    desktop.run(["xdotool", "mousemove", str(x), str(y), "click", "3"])
    wait_for(lambda: dash(program, "return !!document.querySelector('#ctxMenu .mt-ctx-i')"), what="the menu")
    labels = dash(program, "return [...document.querySelectorAll('#ctxMenu .mt-ctx-lb')].map(e => e.textContent)")
    assert labels == ["Copy value", "Copy label"]  # 16 characters or more: the value is not in the label
    x, y = screen_point(program, desktop, win, "#ctxMenu .mt-ctx-i")
    desktop.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])
    assert wait_for(lambda: clipboard() == number, what="the clipboard")


@pytest.mark.parametrize("theme", ["light", "dark"])
def test_screenshots_of_notes_and_a_menu(desktop, theme):
    write_file(desktop, "notes.json", json.dumps([
        {**disk_note(1, "Long afternoon"), "body": "Three hours in the editor before I noticed. Stood up at 4 — felt it in my back. 🪑"},
        {**disk_note(2, "Walk at lunch"), "body": "Twenty minutes outside, no phone.", "pin": True},
        {**disk_note(3, "<b>not bold</b>"), "body": ""},
    ]))
    program = Program(desktop)
    try:
        shown(program)
        click(program, f'[data-theme="{theme}"]')
        open_tab(program, "notes")
        click(program, '.nt-row[data-noteid="ndisk1"]')
        dash(program, "await new Promise((r) => setTimeout(r, 800));")
        SHOTS.mkdir(parents=True, exist_ok=True)
        desktop.screenshot(SHOTS / f"notes-{theme}.png")

        # A right-click near the bottom-right corner: the menu stays inside, its submenu opens left.
        placed = dash(program, OWN_BOX + """
            const ev = new MouseEvent('contextmenu', { bubbles: true, cancelable: true,
              clientX: innerWidth - 4, clientY: innerHeight - 4 });
            document.querySelector('.mt-main').dispatchEvent(ev);
            const go = [...document.querySelectorAll('#ctxMenu .mt-ctx-i')].find(b => b.textContent.startsWith('Go to tab'));
            go.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
            const m = ownBox(document.getElementById('ctxMenu'));
            const s = ownBox(go.querySelector('.mt-ctx-sub'));
            return { right: m.right, bottom: m.bottom, w: innerWidth / 0.9, h: innerHeight / 0.9,
                     subRight: s.right, subBottom: s.bottom, goLeft: ownBox(go).left };
        """)
        assert placed["w"] - 8.5 <= placed["right"] <= placed["w"] - 7.5, placed
        assert placed["h"] - 8.5 <= placed["bottom"] <= placed["h"] - 7.5, placed
        assert abs(placed["subRight"] - placed["goLeft"]) < 1, placed
        assert placed["subBottom"] <= placed["h"] - 7.5, placed
        dash(program, "await new Promise((r) => setTimeout(r, 200));")
        desktop.screenshot(SHOTS / f"menu-{theme}.png")
        right_click(program, '.nt-row[data-noteid="ndisk3"]')
        dash(program, "await new Promise((r) => setTimeout(r, 200));")
        desktop.screenshot(SHOTS / f"note-menu-{theme}.png")
        assert dash(program, "return document.querySelector('#ctxMenu .mt-ctx-h').textContent") == "<b>not bold</b>"
    finally:
        program.close()
