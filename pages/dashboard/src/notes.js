// The Notes tab: a searchable, pinnable list and an editor that autosaves into "notes.json".
// The array in memory is the truth while the page runs; the file is read once and then only written,
// always whole.
import { inByteOrder } from '../../shared/byte-order.js';
import { $ } from '../../shared/dom.js';
import { esc } from '../../shared/esc.js';
import { setTab } from './frame.js';
import {
  AUTOSAVE_MS, countLabel, DISARM_MS, editedAt, insertStamp, isNote, makeNote, mergeLoaded, noteById as findNote,
  notesShown, noteWhen, snippetOf, stampLine, textOf, UNTITLED, wordCount,
} from './notes-model.js';
import { invoke } from './shell.js';
import { state, viewData } from './state.js';

const SAVED_MS = 1600;
// A failed save (a full disk, say) is tried again this often until it goes through, so text typed
// meanwhile reaches the file once it can, without waiting for another change.
const RETRY_MS = 5000;
const FOCUS_MS = 40;
const DELETE_TIP = 'Delete this note';

const fresh = () => ({
  notes: [],
  sel: null, // id of the open note
  query: '',
  saveT: null, // pending autosave
  delArm: false,
  delT: null,
  loaded: false, // the one load has answered; nothing is written before
  loading: null,
  wantSave: false, // a save was asked for before the load answered
  dirty: false, // the last write failed: the file is behind memory
  retryT: null, // the next try of a failed save
  seq: 0,
  lastWrite: null,
  shownId: null, // the note whose text the editor fields hold
  flashT: null,
});
let nt = fresh();

// For tests: a page that has just loaded.
export function resetNotes() {
  clearTimeout(nt.saveT);
  clearTimeout(nt.delT);
  clearTimeout(nt.flashT);
  clearTimeout(nt.retryT);
  nt = fresh();
}

export const notesState = () => nt;
export const noteById = (id) => findNote(nt.notes, id);
const openNote = () => (nt.sel === null ? null : noteById(nt.sel));

export function loadNotes() {
  if (nt.loaded) return Promise.resolve(true);
  nt.loading ??= invoke('load_notes').then((answer) => {
    // Notes made while the load was on its way are kept beside the file's.
    nt.notes = mergeLoaded(answer, nt.notes);
    nt.loaded = true;
    renderNotes();
    if (nt.wantSave) {
      nt.wantSave = false;
      writeNotes();
    }
    return true;
  }, () => false).finally(() => { nt.loading = null; });
  return nt.loading;
}

function writeNotes() {
  const seq = ++nt.seq;
  nt.lastWrite = invoke('save_notes', { notes: inByteOrder(nt.notes) }).then(() => {
    if (seq === nt.seq) {
      nt.dirty = false;
      clearSaveError();
    }
    return true;
  }, () => {
    nt.dirty = true;
    saveFailed();
    return false;
  });
  return nt.lastWrite;
}

function saveFailed() {
  showSaveError();
  if (nt.retryT !== null) return;
  nt.retryT = setTimeout(() => {
    nt.retryT = null;
    if (nt.dirty || nt.wantSave) persistNotes().then((ok) => { if (ok) flashSaved(); });
  }, RETRY_MS);
}

// Resolves true once the whole array is in the file. Until the load has answered nothing is written:
// a save then could replace notes the file holds with an empty list. A load that failed is tried
// again here rather than writing over a file we could not read.
export function persistNotes() {
  if (nt.loaded) return writeNotes();
  nt.wantSave = true;
  return loadNotes().then((ok) => {
    if (ok) return nt.lastWrite ?? true;
    saveFailed();
    return false;
  });
}

export function flushNotes() {
  if (nt.saveT !== null) {
    clearTimeout(nt.saveT);
    nt.saveT = null;
    return persistNotes();
  }
  if (nt.dirty || nt.wantSave) return persistNotes();
  return Promise.resolve(true);
}

function flashSaved() {
  const el = $('ntSaved');
  if (!el) return;
  el.textContent = 'Saved';
  el.classList.remove('err');
  el.classList.add('on');
  clearTimeout(nt.flashT);
  nt.flashT = setTimeout(() => el.classList.remove('on'), SAVED_MS);
}

function showSaveError() {
  const el = $('ntSaved');
  if (!el) return;
  clearTimeout(nt.flashT);
  el.textContent = "Couldn't save — your text is kept and saved again as soon as it can be";
  el.classList.add('on', 'err');
}

function clearSaveError() {
  const el = $('ntSaved');
  if (el?.classList.contains('err')) el.classList.remove('on', 'err');
}

function autosave() {
  const note = openNote();
  if (!note) return;
  const title = $('ntTitle').value;
  const body = $('ntBody').value;
  // A value the field could not show (not text) stays unless the user actually edited that field.
  if (title !== textOf(note.title)) note.title = title;
  if (body !== textOf(note.body)) note.body = body;
  note.m = Date.now();
  clearTimeout(nt.saveT);
  nt.saveT = setTimeout(() => {
    nt.saveT = null;
    persistNotes().then((ok) => { if (ok) flashSaved(); });
    renderNotes();
  }, AUTOSAVE_MS);
}

export function disarmDel() {
  nt.delArm = false;
  clearTimeout(nt.delT);
  nt.delT = null;
  const btn = $('ntDel');
  if (!btn) return;
  btn.classList.remove('arm');
  btn.title = DELETE_TIP;
}

function armDel() {
  nt.delArm = true;
  const btn = $('ntDel');
  btn?.classList.add('arm');
  if (btn) btn.title = 'Click again to delete';
  clearTimeout(nt.delT);
  nt.delT = setTimeout(disarmDel, DISARM_MS);
}

export function deleteNote(id) {
  const at = nt.notes.findIndex((n) => isNote(n) && n.id === id);
  if (at < 0) return;
  nt.notes.splice(at, 1);
  if (nt.sel === id) nt.sel = null;
  disarmDel();
  renderNotes();
  persistNotes();
}

export function selectNote(id) {
  if (id !== nt.sel) {
    flushNotes();
    nt.sel = id;
  }
  disarmDel();
  renderNotes();
}

// Adds a note (fields over a blank one), opens it, draws and saves.
export function addNote(fields = {}) {
  const note = makeNote(Date.now(), fields);
  nt.notes.push(note);
  nt.sel = note.id;
  renderNotes();
  persistNotes();
  return note;
}

export function newNote() {
  if (state.tab !== 'notes') setTab('notes');
  nt.query = '';
  const search = $('ntSearch');
  if (search) search.value = '';
  disarmDel();
  addNote();
  setTimeout(() => {
    try {
      $('ntTitle')?.focus();
    } catch {
      // nothing to focus: the title field stays as it is
    }
  }, FOCUS_MS);
}

export function togglePin(note) {
  note.pin = !note.pin;
  renderNotes();
  persistNotes();
}

function stampNote() {
  const note = openNote();
  const body = $('ntBody');
  if (!note || !body) return;
  const { text, caret } = insertStamp(body.value, body.selectionStart, stampLine(viewData()));
  body.value = text;
  body.focus();
  body.setSelectionRange(caret, caret);
  autosave();
}

function onPinClick() {
  const note = openNote();
  if (note) togglePin(note);
}

function onDeleteClick() {
  const note = openNote();
  if (!note) return;
  if (nt.delArm) deleteNote(note.id);
  else armDel();
}

function onInput(ev) {
  switch (ev.target?.id) {
    case 'ntSearch':
      nt.query = ev.target.value;
      renderNotes();
      break;
    case 'ntTitle':
    case 'ntBody':
      autosave();
      break;
    default:
  }
}

function rowHTML(n, now, dayStart) {
  const snip = snippetOf(n.body);
  return `<button class="nt-row${n.id === nt.sel ? ' sel' : ''}" data-noteid="${esc(n.id)}">`
    + `<span class="nt-rtop">${n.pin ? '<span class="nt-rpin">★</span>' : ''}`
    + `<span class="nt-rt">${esc(textOf(n.title) || UNTITLED)}</span></span>`
    + `<span class="nt-rs">${snip ? esc(snip) : 'Empty note'}</span>`
    + `<span class="nt-rd">${esc(noteWhen(editedAt(n), now, dayStart))}</span></button>`;
}

function listHTML(now, dayStart) {
  const shown = notesShown(nt.notes, nt.query);
  if (shown.length) return shown.map((n) => rowHTML(n, now, dayStart)).join('');
  const q = nt.query.trim();
  if (q) return `<div class="nt-empty">Nothing matches “${esc(q)}”.</div>`;
  return '<div class="nt-empty">No notes yet.<br>Jot down how a day went — what pulled you back to the screen, '
    + 'and what actually got you out of the chair.</div>';
}

function renderNoteEditor(now, dayStart) {
  const note = openNote();
  $('ntBlank').hidden = Boolean(note);
  // What the user is typing survives a redraw of the same note; opening another note shows that one.
  const same = note !== null && nt.shownId === note.id;
  for (const [id, value] of [['ntTitle', note ? textOf(note.title) : ''], ['ntBody', note ? textOf(note.body) : '']]) {
    const el = $(id);
    if (same && document.activeElement === el) continue;
    if (el.value !== value) el.value = value;
  }
  nt.shownId = note?.id ?? null;
  const pin = $('ntPin');
  pin.classList.toggle('on', Boolean(note?.pin));
  pin.textContent = note?.pin ? '★' : '☆';
  if (!note) {
    $('ntMeta').textContent = '—';
    return;
  }
  const words = wordCount(note.body);
  $('ntMeta').textContent = `Written ${noteWhen(typeof note.t === 'number' ? note.t : 0, now, dayStart)} · edited `
    + `${noteWhen(editedAt(note), now, dayStart)} · ${words} ${words === 1 ? 'word' : 'words'}`;
}

export function renderNotes() {
  if (!$('ntList')) return;
  const now = Date.now();
  const { dayStart } = state;
  $('ntCount').textContent = countLabel(nt.notes.filter(isNote).length);
  $('ntList').innerHTML = listHTML(now, dayStart);
  renderNoteEditor(now, dayStart);
}

const PANEL = `<div class="nt-wrap">
  <div class="mt-card nt-lcard">
    <div class="mt-ct">Your notes<span id="ntCount" class="lk">0 notes</span></div>
    <div class="nt-tools">
      <label class="nt-search"><svg viewBox="0 0 20 20"><circle cx="8.5" cy="8.5" r="5.5"/><path d="M13 13l4 4"/></svg>
        <input id="ntSearch" type="text" placeholder="Search notes" spellcheck="false" autocomplete="off"></label>
      <button class="nt-new" data-act="notenew" title="New note">+ New</button>
    </div>
    <div id="ntList" class="nt-list"></div>
  </div>
  <div class="mt-card nt-ecard">
    <div class="nt-ehead">
      <input id="ntTitle" class="nt-title" type="text" placeholder="Note title" maxlength="120" spellcheck="false" autocomplete="off">
      <button id="ntPin" class="nt-ib" data-act="notepin" title="Pin to the top">☆</button>
      <button id="ntStamp" class="nt-ib" data-act="notestamp" title="Stamp today's numbers into the note">⌗</button>
      <button id="ntDel" class="nt-ib nt-del" data-act="notedel" title="${DELETE_TIP}">🗑</button>
    </div>
    <textarea id="ntBody" class="nt-body" spellcheck="true" placeholder="What's on your mind? How the day went, what pulled you back to the screen, what you'd do differently…"></textarea>
    <div class="nt-foot"><span id="ntMeta">—</span><span id="ntSaved" class="nt-saved"></span></div>
    <div id="ntBlank" class="nt-blank">
      <div class="nt-bico">🌱</div>
      <div class="nt-bt">No note open</div>
      <div class="nt-bs">Pick one on the left, or start a new note to jot down how your screen time is going.</div>
      <button class="nt-bnew" data-act="notenew">New note</button>
    </div>
  </div>
</div>`;

export const notesView = {
  name: 'notes',
  tab: 'notes',
  panel: PANEL,
  provides: { renderNotes, loadNotes, flushNotes, disarmNoteDelete: disarmDel },
  clicks: { 'data-noteid': (id) => selectNote(id) },
  acts: { notenew: newNote, notepin: onPinClick, notestamp: stampNote, notedel: onDeleteClick },
  listeners: { input: onInput, blur: () => { flushNotes(); } },
  onOpen() {
    disarmDel();
    renderNotes();
  },
};
