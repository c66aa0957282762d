import test, { mock } from 'node:test';
import assert from 'node:assert/strict';
import { dayKeyAt } from '../../shared/daykey.js';
import { installListeners, wireNative } from '../src/boot.js';
import {
  cutChars, insertStamp, mergeLoaded, newNoteId, notesShown, noteWhen, snippetOf,
} from '../src/notes-model.js';
import { loadNotes, notesState, renderNotes, resetNotes } from '../src/notes.js';
import { resetState, state } from '../src/state.js';
import { installUpdate } from '../src/updates.js';
import { VIEWS } from '../src/view-list.js';
import { mountPanels } from '../src/views.js';
import { createFakeShell, settle } from '../../testkit/fake-shell.js';
import { click, loadPage } from '../testkit/page.js';
import { useViews } from '../testkit/views.js';

useViews(...VIEWS);

const $ = (id) => document.getElementById(id);
const at = (y, mo, d, h, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime();
const note = (id, fields = {}) => ({ id, t: 1000, m: 1000, title: '', body: '', pin: false, ...fields });

test('note ids: "n", the creation time in base 36, four random base-36 digits', () => {
  assert.equal(newNoteId(1700000000000, 0.123456789), `n${(1700000000000).toString(36)}${(0.123456789).toString(36).slice(2, 6)}`);
  assert.match(newNoteId(Date.now()), /^n[0-9a-z]+$/);
  assert.equal(newNoteId(36, 0.5), 'n10i'); // 0.5 is "0.i" in base 36: fewer digits, no padding
});

test('shown list: pinned first, newest edit first, search over title and body', () => {
  const notes = [
    note('a', { m: 300, title: 'Morning' }),
    note('b', { m: 100, pin: true, body: 'a long WALK after lunch' }),
    note('c', { m: 500, title: 'Walking meeting' }),
    note('d', { t: 400, m: undefined }), // no edit time: its creation time
    note('e', { m: 300 }), // same key as a: array order kept
    note('f', { t: undefined, m: undefined }), // neither: 0, last
    null, 7, 'text', { title: 'no id' },
  ];
  assert.deepEqual(notesShown(notes, '').map((n) => n.id), ['b', 'c', 'd', 'a', 'e', 'f']);
  assert.deepEqual(notesShown(notes, '  Walk ').map((n) => n.id), ['b', 'c']);
  assert.deepEqual(notesShown(notes, 'nothing here'), []);
});

test('when-labels follow the logical day', () => {
  const now = at(2026, 3, 10, 14, 0);
  const time = (ms) => new Intl.DateTimeFormat(undefined, { hour: 'numeric', minute: '2-digit' }).format(new Date(ms));
  const cases = [
    [at(2026, 3, 10, 9, 5), 'Today'],
    [at(2026, 3, 10, 2, 30), 'Yesterday'], // before the 4 o'clock rollover
    [at(2026, 3, 9, 12, 0), 'Yesterday'],
    [at(2026, 3, 4, 12, 0), '6 days ago'],
    [at(2026, 3, 11, 12, 0), 'Today'], // a clock set back: never "-1 days ago"
  ];
  for (const [ms, day] of cases) assert.equal(noteWhen(ms, now, 4), `${day} · ${time(ms)}`, day);
  const old = at(2026, 3, 3, 12, 0);
  const md = new Intl.DateTimeFormat(undefined, { month: 'short', day: 'numeric' }).format(new Date(2026, 2, 3));
  assert.equal(noteWhen(old, now, 4), `${md} · ${time(old)}`);
  // Across the spring-forward day (a 23-hour day in zones that have one) still one day per date.
  assert.match(noteWhen(at(2026, 3, 29, 12), at(2026, 3, 30, 12), 4), /^Yesterday/);
});

test('snippets: white space folded, cut at 130 characters, never inside an emoji', () => {
  assert.equal(snippetOf('  one\n\n two\tthree  '), 'one two three');
  assert.equal(snippetOf(42), '');
  const family = '👨‍👩‍👧';
  const cut = snippetOf('x'.repeat(129) + family + 'tail');
  assert.equal(cut, 'x'.repeat(129) + family);
  const flags = cutChars('🇩🇪'.repeat(200), 130);
  assert.equal(flags, '🇩🇪'.repeat(130));
  assert.equal(cutChars('short', 130), 'short');
});

test('stamp insertion', () => {
  const L = '— stamp';
  const cases = [
    ['empty body: no leading line break', '', 0, `${L}\n`, L.length + 1],
    ['after text without a line break', 'hello', 5, `hello\n${L}\n`, 6 + L.length + 1],
    ['after a line break', 'hello\n', 6, `hello\n${L}\n`, 6 + L.length + 1],
    ['no selection: the end', 'ab', undefined, `ab\n${L}\n`, 3 + L.length + 1],
    ['selected text follows the stamp', 'one two', 4, `one \n${L}\ntwo`, 5 + L.length + 1],
  ];
  for (const [name, text, caret, want, wantCaret] of cases) {
    assert.deepEqual(insertStamp(text, caret, L), { text: want, caret: wantCaret }, name);
  }
});

test('a load answer keeps the notes made before it arrived', () => {
  const made = [note('new1')];
  assert.deepEqual(mergeLoaded([note('a'), 5], made).map((n) => n?.id ?? n), ['a', 5, 'new1']);
  assert.deepEqual(mergeLoaded({ not: 'an array' }, made).map((n) => n.id), ['new1']);
  assert.deepEqual(mergeLoaded([note('new1', { title: 'file' })], made), [note('new1', { title: 'file' })]);
});

// A notes file in memory behind load_notes / save_notes; the load answers when the test says so.
function notesShell(initial, { holdLoad = false } = {}) {
  let release;
  const held = new Promise((r) => { release = r; });
  const disk = { value: initial, writes: [] };
  const shell = createFakeShell({
    load_notes: () => (holdLoad ? held.then(() => structuredClone(disk.value)) : structuredClone(disk.value)),
    save_notes: ({ notes }) => {
      if (shell.failSaves) throw new Error('tmp write: No space left on device');
      disk.value = structuredClone(notes);
      disk.writes.push(disk.value);
      return null;
    },
  });
  shell.disk = disk;
  shell.answerLoad = () => release();
  return shell;
}

function setup(shell) {
  resetState();
  resetNotes();
  loadPage();
  mountPanels();
  installListeners();
  globalThis.fernShell = shell;
  state.tab = 'notes';
}

const type = (id, text) => {
  const el = $(id);
  el.value = text;
  el.dispatchEvent(new window.Event('input', { bubbles: true }));
};
// A loaded, empty file and one new note open in the editor; timers run when the test ticks them.
async function withNewNote() {
  const shell = notesShell([]);
  setup(shell);
  await loadNotes();
  click(document.querySelector('.nt-new'));
  await settle();
  mock.timers.enable({ apis: ['setTimeout'] });
  return shell;
}

const rows = () => [...document.querySelectorAll('.nt-row')];

test('Notes tab', async (t) => {
  t.afterEach(() => mock.timers.reset());

  await t.test('no file yet: "0 notes", the empty text, the blank panel; a new note creates the file', async () => {
    const shell = notesShell([]);
    setup(shell);
    await loadNotes();
    assert.equal($('ntCount').textContent, '0 notes');
    assert.match($('ntList').textContent, /^No notes yet\.Jot down how a day went/);
    assert.equal($('ntBlank').hidden, false);
    assert.equal($('ntMeta').textContent, '—');
    click(document.querySelector('.nt-new'));
    await settle();
    assert.equal(shell.disk.writes.length, 1);
    assert.equal(shell.disk.value.length, 1);
    assert.equal($('ntCount').textContent, '1 note');
    assert.equal($('ntBlank').hidden, true);
    assert.equal(rows()[0].classList.contains('sel'), true);
  });

  await t.test('a file holding an object, a number or odd elements draws, and a save keeps what it could not show', async () => {
    for (const file of [{ a: 1 }, 7, 'text']) {
      const shell = notesShell(file);
      setup(shell);
      await loadNotes();
      assert.equal($('ntCount').textContent, '0 notes');
      click(document.querySelector('.nt-new'));
      await settle();
      assert.ok(Array.isArray(shell.disk.value), JSON.stringify(file));
    }
    const odd = [null, 3, 'x', ['nested'], { title: 'no id' }, note('n1', { title: 12, body: { rich: true } }),
      note('n2', { title: '<img src=x onerror=alert(1)>', body: 'fine' })];
    const shell = notesShell(odd);
    setup(shell);
    await loadNotes();
    assert.deepEqual(rows().map((r) => r.dataset.noteid), ['n1', 'n2']);
    assert.equal(rows()[0].querySelector('.nt-rt').textContent, 'Untitled note');
    assert.equal(rows()[0].querySelector('.nt-rs').textContent, 'Empty note');
    assert.equal(document.querySelector('.nt-row img'), null);
    assert.equal(rows()[1].querySelector('.nt-rt').textContent, '<img src=x onerror=alert(1)>');
    // Editing the body of n1 keeps its title value the field could not show.
    click(rows()[0]);
    mock.timers.enable({ apis: ['setTimeout'] });
    type('ntBody', 'now text');
    mock.timers.tick(600);
    await settle();
    const saved = shell.disk.value;
    assert.deepEqual(saved.slice(0, 5), odd.slice(0, 5));
    assert.equal(saved[5].title, 12);
    assert.equal(saved[5].body, 'now text');
    assert.deepEqual(saved[6], odd[6]);
  });

  await t.test('nothing is saved before the load answers; a late answer keeps the note made meanwhile', async () => {
    const shell = notesShell([note('old', { title: 'On disk' })], { holdLoad: true });
    setup(shell);
    const loading = loadNotes();
    click(document.querySelector('.nt-new'));
    type('ntTitle', 'Typed at once');
    await settle();
    assert.equal(shell.called('save_notes').length, 0);
    shell.answerLoad();
    await loading;
    await settle();
    assert.deepEqual(shell.disk.value.map((n) => n.title), ['On disk', 'Typed at once']);
    assert.equal($('ntCount').textContent, '2 notes');
    assert.equal(shell.disk.writes.length, 1);
  });

  await t.test('a refused load writes nothing and is tried again by the next save', async () => {
    const shell = notesShell([note('old', { title: 'On disk' })]);
    shell.handlers.load_notes = () => { throw new Error('bridge down'); };
    setup(shell);
    await loadNotes();
    assert.equal($('ntCount').textContent, '0 notes');
    click(document.querySelector('.nt-new'));
    await settle();
    assert.equal(shell.called('save_notes').length, 0);
    assert.match($('ntSaved').textContent, /Couldn't save/);
    shell.handlers.load_notes = () => [note('old', { title: 'On disk' })];
    click(document.querySelector('.nt-new'));
    await settle();
    assert.deepEqual(shell.disk.value.map((n) => n.title), ['On disk', '', '']);
  });

  await t.test('autosave: ten seconds of typing write nothing; one write 600 ms after the last key, then "Saved"', async () => {
    const shell = await withNewNote();
    const before = shell.disk.writes.length;
    for (let i = 1; i <= 100; i++) {
      type('ntBody', 'x'.repeat(i));
      mock.timers.tick(100);
    }
    await settle();
    assert.equal(shell.disk.writes.length, before);
    mock.timers.tick(499);
    await settle();
    assert.equal(shell.disk.writes.length, before);
    mock.timers.tick(1);
    await settle();
    assert.equal(shell.disk.writes.length, before + 1);
    assert.equal(shell.disk.value[0].body, 'x'.repeat(100));
    assert.equal($('ntSaved').textContent, 'Saved');
    assert.equal($('ntSaved').classList.contains('on'), true);
    mock.timers.tick(1600);
    assert.equal($('ntSaved').classList.contains('on'), false);
  });

  await t.test('a failed save says so, keeps the text, and the next flush writes it', async () => {
    const shell = await withNewNote();
    shell.failSaves = true;
    type('ntBody', 'precious words');
    mock.timers.tick(600);
    await settle();
    assert.notEqual($('ntSaved').textContent, 'Saved');
    assert.match($('ntSaved').textContent, /Couldn't save/);
    assert.equal($('ntBody').value, 'precious words');
    shell.failSaves = false;
    window.dispatchEvent(new window.Event('blur'));
    await settle();
    assert.equal(shell.disk.value[0].body, 'precious words');
    assert.equal($('ntSaved').classList.contains('err'), false);
  });

  await t.test('a failed save is tried again on its own until the disk takes it, with no further change', async () => {
    const shell = await withNewNote();
    shell.failSaves = true;
    type('ntBody', 'typed on a full disk');
    mock.timers.tick(600);
    await settle();
    const tries = () => shell.called('save_notes').length;
    const first = tries();
    mock.timers.tick(5000);
    await settle();
    assert.equal(tries(), first + 1, 'tried again while the disk is still full');
    assert.match($('ntSaved').textContent, /Couldn't save/);
    shell.failSaves = false;
    mock.timers.tick(5000);
    await settle();
    assert.equal(shell.disk.value[0].body, 'typed on a full disk');
    assert.equal($('ntSaved').textContent, 'Saved');
    mock.timers.tick(5000);
    await settle();
    assert.equal(tries(), first + 2, 'no more tries once saved');
  });

  await t.test('a pending autosave is flushed by the window losing focus, by quit and before an update installs', async () => {
    const shell = notesShell([]);
    setup(shell);
    const interval = wireNative();
    clearInterval(interval);
    await loadNotes();
    click(document.querySelector('.nt-new'));
    await settle();
    const saves = () => shell.called('save_notes').length;
    for (const leave of [
      () => window.dispatchEvent(new window.Event('blur')),
      () => shell.fire('quit-requested'),
      () => installUpdate(),
    ]) {
      type('ntBody', `text ${saves()}`);
      const n = saves();
      leave();
      await settle();
      assert.equal(saves(), n + 1);
      assert.equal(shell.disk.value[0].body, `text ${n}`);
      assert.equal(notesState().saveT, null);
    }
    const order = shell.calls.map((c) => c.cmd).filter((c) => c === 'save_notes' || c === 'install_update');
    assert.deepEqual(order.slice(-2), ['save_notes', 'install_update']);
    const n = saves();
    window.dispatchEvent(new window.Event('blur')); // nothing pending: nothing written
    await settle();
    assert.equal(saves(), n);
  });

  await t.test('the focused field keeps its text only while the same note is redrawn', async () => {
    const shell = notesShell([note('a', { title: 'First', m: 2 }), note('b', { title: 'Second', m: 1 })]);
    setup(shell);
    await loadNotes();
    click(rows()[0]);
    const title = $('ntTitle');
    title.focus();
    title.value = 'Firs'; // typed, not yet taken into the note
    renderNotes();
    assert.equal(title.value, 'Firs');
    click(rows().find((r) => r.dataset.noteid === 'b'));
    assert.equal(document.activeElement, title);
    assert.equal(title.value, 'Second');
  });

  await t.test('delete needs two clicks; the first disarms after 3 s', async () => {
    const shell = notesShell([note('a', { title: 'Keep me' })]);
    setup(shell);
    await loadNotes();
    click(rows()[0]);
    mock.timers.enable({ apis: ['setTimeout'] });
    const del = $('ntDel');
    click(del);
    assert.equal(del.classList.contains('arm'), true);
    assert.equal(del.title, 'Click again to delete');
    mock.timers.tick(3000);
    assert.equal(del.classList.contains('arm'), false);
    assert.equal(del.title, 'Delete this note');
    click(del);
    click(del);
    await settle();
    assert.deepEqual(shell.disk.value, []);
    assert.equal($('ntBlank').hidden, false);
  });

  await t.test('pin, stamp and search', async () => {
    const shell = notesShell([note('a', { title: 'Older', m: 1 }), note('b', { title: 'Newer', m: 2, body: 'Went for a walk' })]);
    setup(shell);
    state.usage = { [dayKeyAt(Date.now(), 4)]: { 'code.exe': 3 * 3600 + 12 * 60, 'steam.exe': 600 } };
    state.cfg.hideApps = { 'steam.exe': true };
    state.hud = { elapsed: 47 * 60, breaks: 2, longest: 20 * 60, hadBreak: true };
    await loadNotes();
    assert.deepEqual(rows().map((r) => r.dataset.noteid), ['b', 'a']);
    click(rows()[1]);
    click($('ntPin'));
    await settle();
    assert.deepEqual(rows().map((r) => r.dataset.noteid), ['a', 'b']);
    assert.equal($('ntPin').textContent, '★');
    assert.equal(shell.disk.value.find((n) => n.id === 'a').m, 1); // pinning is no edit
    $('ntBody').value = 'Line';
    click($('ntStamp'));
    assert.match($('ntBody').value, /^Line\n— Today · .+ · 3h 12m screen · 2 breaks · longest sit 47m\n$/);
    assert.equal($('ntBody').selectionStart, $('ntBody').value.length);
    type('ntSearch', '  WALK ');
    assert.deepEqual(rows().map((r) => r.dataset.noteid), ['b']);
    type('ntSearch', ' Run<b> ');
    assert.equal($('ntList').textContent, 'Nothing matches “Run<b>”.');
  });
});
