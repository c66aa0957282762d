// What the Notes tab computes, without the page: the note records, their order and search, the
// when-labels, list snippets and the stamp insertion. Everything takes what it reads as arguments.
import { compareDays, dayKeyAt, parseDay } from '../../shared/daykey.js';
import { isObject } from '../../shared/values.js';
import { fmtDHM } from './format.js';
import { breaksOn, dayTotalSec, longestOn, todayKey } from './readers.js';

export const AUTOSAVE_MS = 600;
export const DISARM_MS = 3000;
export const SNIPPET_CHARS = 130;
export const UNTITLED = 'Untitled note';

// A file may hold anything; only objects with a text id can be shown and addressed. The others stay
// in the array untouched so that a save writes them back as they were.
export const isNote = (n) => isObject(n) && typeof n.id === 'string' && n.id !== '';
export const textOf = (v) => (typeof v === 'string' ? v : '');
const timeOf = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
export const editedAt = (n) => (typeof n.m === 'number' && Number.isFinite(n.m) ? n.m : timeOf(n.t));

export function newNoteId(nowMs, random = Math.random()) {
  return `n${nowMs.toString(36)}${random.toString(36).slice(2, 6)}`;
}

export function makeNote(nowMs, fields = {}, random = Math.random()) {
  return { id: newNoteId(nowMs, random), t: nowMs, m: nowMs, title: '', body: '', pin: false, ...fields };
}

export const noteById = (notes, id) => notes.find((n) => isNote(n) && n.id === id) ?? null;

// Pinned first, then newest edit first; equal keys keep their array order (the sort is stable).
export function notesShown(notes, query) {
  const q = String(query ?? '').trim().toLowerCase();
  const list = notes.filter(isNote).filter((n) => !q
    || `${textOf(n.title)} ${textOf(n.body)}`.toLowerCase().includes(q));
  return list.sort((a, b) => (Boolean(b.pin) - Boolean(a.pin)) || (editedAt(b) - editedAt(a)));
}

// Made once: a formatter per row would cost more than the whole list.
const TIME = new Intl.DateTimeFormat(undefined, { hour: 'numeric', minute: '2-digit' });
const MONTH_DAY = new Intl.DateTimeFormat(undefined, { month: 'short', day: 'numeric' });

// Formatting is the dearest part of a list redraw (each search keystroke redraws it), and an
// instant's clock time never changes: remembered per instant, with a bound on the memory.
const MEMO_MAX = 10000;
const memo = new Map();
function remembered(key, make) {
  let v = memo.get(key);
  if (v === undefined) {
    if (memo.size >= MEMO_MAX) memo.clear();
    v = make();
    memo.set(key, v);
  }
  return v;
}

export function noteWhen(ms, nowMs, dayStart) {
  const day = dayKeyAt(ms, dayStart);
  const n = compareDays(dayKeyAt(nowMs, dayStart), day);
  const time = remembered(ms, () => TIME.format(new Date(ms)));
  if (!(n > 0)) return `Today · ${time}`;
  if (n === 1) return `Yesterday · ${time}`;
  if (n <= 6) return `${n} days ago · ${time}`;
  return `${remembered(day, () => MONTH_DAY.format(parseDay(day)))} · ${time}`;
}

const GRAPHEMES = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

// The first `max` characters as a reader counts them: an emoji or a letter with its accents is one,
// and is never cut in half.
export function cutChars(text, max) {
  if (text.length <= max) return text;
  let out = '';
  let count = 0;
  for (const { segment } of GRAPHEMES.segment(text)) {
    if (count++ === max) break;
    out += segment;
  }
  return out;
}

export function snippetOf(body) {
  const flat = textOf(body).replace(/\s+/g, ' ').trim();
  return flat ? cutChars(flat, SNIPPET_CHARS) : '';
}

export function wordCount(body) {
  const t = textOf(body).trim();
  return t ? t.split(/\s+/).length : 0;
}

export const countLabel = (n) => (n === 1 ? '1 note' : `${n} notes`);

// The stamp goes in at the caret (or the end): on a line of its own, before any selected text.
export function insertStamp(text, at, line) {
  const point = Number.isInteger(at) && at >= 0 && at <= text.length ? at : text.length;
  const before = text.slice(0, point);
  const inserted = `${before && !before.endsWith('\n') ? '\n' : ''}${line}\n`;
  return { text: before + inserted + text.slice(point), caret: point + inserted.length };
}

// The notes of a load answer together with those made before it arrived: the file's first, then the
// new ones it does not hold.
export function mergeLoaded(loaded, made) {
  const file = Array.isArray(loaded) ? loaded : [];
  const ids = new Set(file.filter(isNote).map((n) => n.id));
  return [...file, ...made.filter((n) => !isNote(n) || !ids.has(n.id))];
}

// "— Today · 2:14 PM · 3h 12m screen · 2 breaks · longest sit 47m": today's live figures, hidden
// applications left out of the screen time.
export function stampLine(d) {
  const today = todayKey(d);
  return `— ${noteWhen(d.now, d.now, d.dayStart)} · ${fmtDHM(dayTotalSec(d, today))} screen · `
    + `${breaksOn(d, today)} breaks · longest sit ${fmtDHM(longestOn(d, today))}`;
}
