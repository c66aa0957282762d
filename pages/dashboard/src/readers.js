// Read-only questions about history. Each takes `d`, the data it reads: { usage, cfg, hud, now,
// dayStart, span } (the frame builds it from its state with `viewData`); nothing here reads the
// page's state itself.
import { dayKeyAt, dayNumber, daysBack, lastDays as lastDayKeys, parseDay } from '../../shared/daykey.js';
import { isObject, num } from '../../shared/values.js';
import { isHidden, isSet, pretty } from './catalog.js';
import { hourShort } from './format.js';

export const WD = ['S', 'M', 'T', 'W', 'T', 'F', 'S'];

const usageOf = (d) => (isObject(d.usage) ? d.usage : {});
// A key of the document's own records ('_hours', '_stats' ...), not a day or an application. Asked
// for every application of every day: the first character's code costs less than startsWith here.
const internal = (key) => key.charCodeAt(0) === 95; // '_'

export const dayEntry = (d, dk) => {
  const u = usageOf(d);
  return !String(dk).startsWith('_') && Object.hasOwn(u, dk) && isObject(u[dk]) ? u[dk] : null;
};
const usageKeys = (d) => Object.keys(usageOf(d)).filter((k) => !internal(k));

// The last answer is kept: views ask for every day of a years-long history whether it is today.
const lastToday = { now: NaN, dayStart: NaN, key: '' };
export function todayKey(d) {
  if (d.now !== lastToday.now || d.dayStart !== lastToday.dayStart) {
    Object.assign(lastToday, { now: d.now, dayStart: d.dayStart, key: dayKeyAt(d.now, d.dayStart) });
  }
  return lastToday.key;
}
export const isToday = (d, dk) => dk === todayKey(d);

export function daysForSpan(d, span = d.span) {
  switch (span) {
    case 0: return daysBack(1, d.now, d.dayStart);
    case 1: return daysBack(7, d.now, d.dayStart);
    case 2: return daysBack(30, d.now, d.dayStart);
    default: return usageKeys(d);
  }
}

function sortBySec(list) {
  // Array.prototype.sort is stable: equal seconds keep the order they were first met in.
  return list.sort((a, b) => b.sec - a.sec);
}

// Seconds per application over the days, in the order the applications are first met.
function sumApps(d, days) {
  const sums = new Map();
  const hiding = hidesAny(d.cfg); // All time walks every stored day: as in dayTotalSec
  for (const dk of days) {
    const entry = dayEntry(d, dk);
    if (!entry) continue;
    for (const exe in entry) {
      if (internal(exe) || (hiding && isHidden(exe, d.cfg))) continue;
      sums.set(exe, (sums.get(exe) ?? 0) + num(entry[exe]));
    }
  }
  return sums;
}

// sums: the days' seconds per application, when the caller has them (historyIndex's `apps` for
// every stored day).
export function aggregate(d, days = daysForSpan(d), sums = sumApps(d, days)) {
  const apps = sortBySec([...sums].map(([exe, sec]) => ({ ...pretty(exe, d.cfg), sec, exe })));
  const total = apps.reduce((t, a) => t + a.sec, 0);
  const perCat = new Map();
  for (const a of apps) perCat.set(a.cat, (perCat.get(a.cat) ?? 0) + a.sec);
  const cats = sortBySec([...perCat].map(([cat, sec]) => ({ cat, sec })));
  return { apps, total, cats, days };
}

function hidesAny(cfg) {
  const hide = cfg?.hideApps;
  if (!isObject(hide)) return false;
  for (const k in hide) if (isSet(hide[k])) return true;
  return false;
}

export function dayTotalSec(d, dk) {
  const entry = dayEntry(d, dk);
  if (!entry) return 0;
  let total = 0;
  // This runs for every day of a years-long history per redraw: for-in rather than the pairs of
  // Object.entries, and no per-application lookup while nothing is hidden.
  const hiding = hidesAny(d.cfg);
  for (const exe in entry) {
    if (!internal(exe) && !(hiding && isHidden(exe, d.cfg))) total += num(entry[exe]);
  }
  return total;
}

export function statOf(d, dk) {
  const stats = usageOf(d)._stats;
  return isObject(stats) && Object.hasOwn(stats, dk) && isObject(stats[dk]) ? stats[dk] : null;
}

// Today's figures come from the live state: the rollup trails it by up to 30 counted seconds.
export function breaksOn(d, dk) {
  if (isToday(d, dk)) return num(d.hud?.breaks);
  return num(statOf(d, dk)?.b);
}

export function longestOn(d, dk) {
  if (isToday(d, dk)) return Math.max(num(d.hud?.longest), num(d.hud?.elapsed));
  return num(statOf(d, dk)?.l);
}

export function offOn(d, dk) {
  return num(statOf(d, dk)?.off);
}

export function hoursOn(d, dk) {
  const hours = usageOf(d)._hours;
  return isObject(hours) && Object.hasOwn(hours, dk) && Array.isArray(hours[dk]) ? hours[dk] : [];
}

const NIGHT = [23, 0, 1, 2, 3, 4];
export function nightSecOn(d, dk) {
  const h = hoursOn(d, dk);
  return NIGHT.reduce((t, i) => t + num(h[i]), 0);
}

// Oldest first, ending with today; stepped by calendar date.
export function lastDays(d, n) {
  return lastDayKeys(n, d.now, d.dayStart);
}

export function wdLetters(days) {
  return days.map((dk) => WD[parseDay(dk).getDay()]);
}

export function breakEvents(d) {
  const list = usageOf(d)._breaks;
  return Array.isArray(list) ? list.filter(isObject) : [];
}

export function peakHour(d, dk) {
  const h = hoursOn(d, dk);
  let best = -1;
  let most = 0;
  for (let i = 0; i < h.length; i++) {
    if (num(h[i]) > most) {
      most = num(h[i]);
      best = i;
    }
  }
  return best;
}

export function logicalHours(dayStart) {
  return Array.from({ length: 24 }, (_, i) => (dayStart + i) % 24);
}

const TICKS = [0, 5, 9, 14, 18, 23];
export function axisTicks(order) {
  return TICKS.map((i) => `<span>${hourShort(order[i])}</span>`).join('');
}

// screen: the day total to use, for a caller that keeps its own per-day totals.
export function activeDayKeys(d, screen = (dk) => dayTotalSec(d, dk)) {
  const keys = usageKeys(d).filter((dk) => screen(dk) > 0);
  const seen = new Set(keys);
  const stats = usageOf(d)._stats;
  if (isObject(stats)) {
    for (const dk in stats) {
      const r = stats[dk];
      if (isObject(r) && isSet(r.b) && !seen.has(dk)) {
        keys.push(dk);
        seen.add(dk);
      }
    }
  }
  return keys;
}

// The hidden set as a text, '' when nothing is hidden: what a kept pass over the days depends on
// besides the document.
function hiddenKey(cfg) {
  if (!hidesAny(cfg)) return '';
  return Object.keys(cfg.hideApps).filter((k) => isSet(cfg.hideApps[k])).join('\n');
}

// One pass over the whole history for the views that walk all of it (the health score, the trend
// since install, All time): the active days (as activeDayKeys) with their place on the calendar,
// oldest first, each with its screen seconds (as dayTotalSec) and late-night seconds (as
// nightSecOn); totals over every stored day; and on first ask the seconds per application over
// every stored day (as aggregate sums them). The page replaces the usage document on each reload
// and never edits it, so the pass is kept while the document and the hidden set are the same; a
// caller that changes a document must hand in a new one.
let kept = { usage: null, hidden: '', index: null };

const NIGHT_HOURS = NIGHT.length;

export function historyIndex(d) {
  const usage = usageOf(d);
  const hidden = hiddenKey(d.cfg);
  if (kept.usage === usage && kept.hidden === hidden) return kept.index;
  const hiding = hidden !== '';
  const hours = isObject(usage._hours) ? usage._hours : {};
  const stats = isObject(usage._stats) ? usage._stats : {};
  const nightOf = (dk) => {
    const h = Object.hasOwn(hours, dk) && Array.isArray(hours[dk]) ? hours[dk] : null;
    let n = 0;
    if (h) for (let i = 0; i < NIGHT_HOURS; i++) n += num(h[NIGHT[i]]);
    return n;
  };
  const days = usageKeys(d);
  const secs = [];
  const found = [];
  let withEntry = 0;
  let nightAll = 0;
  let offAll = 0;
  const add = (dk, sec, night) => {
    const n = dayNumber(dk);
    if (Number.isFinite(n)) found.push({ dk, n, sec, night, factors: null });
  };
  // Every application of every day once per reload: one loop, the readers' rules written inline,
  // and no table keyed by day (building one costs more than the walk in this engine).
  for (const dk of days) {
    const entry = usage[dk];
    let sec = 0;
    if (isObject(entry)) {
      withEntry++;
      for (const exe in entry) {
        if (!internal(exe) && !(hiding && isHidden(exe, d.cfg))) sec += num(entry[exe]);
      }
    }
    secs.push(sec);
    const night = nightOf(dk);
    nightAll += night;
    const r = Object.hasOwn(stats, dk) ? stats[dk] : null;
    if (isObject(r)) offAll += num(r.off);
    if (sec > 0) add(dk, sec, night);
  }
  // Then the rollups' days with a break and no screen time. Rollups are written in the order of
  // the days, so each is looked for just past the last one found.
  let at = 0;
  for (const dk in stats) {
    const r = stats[dk];
    if (!isObject(r) || !isSet(r.b)) continue;
    let i = days[at] === dk ? at : days.indexOf(dk, at);
    if (i < 0) i = days.indexOf(dk);
    if (i >= 0) at = i + 1;
    if (i >= 0 && secs[i] > 0) continue; // already in, by its screen time
    add(dk, i >= 0 ? secs[i] : 0, nightOf(dk));
  }
  const active = found.sort((a, b) => a.n - b.n);
  let apps = null;
  const index = { days, active, withEntry, nightAll, offAll, apps: () => (apps ??= sumApps(d, days)) };
  kept = { usage, hidden, index };
  return index;
}
