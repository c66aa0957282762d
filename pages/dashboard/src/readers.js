// Read-only questions about history. Each takes `d`, the data it reads: { usage, cfg, hud, now,
// dayStart, span } (the frame builds it from its state with `viewData`); nothing here reads the
// page's state itself.
import { dayKeyAt, daysBack, lastDays as lastDayKeys, parseDay } from '../../shared/daykey.js';
import { isObject, num } from '../../shared/values.js';
import { isHidden, isSet, pretty } from './catalog.js';
import { hourShort } from './format.js';

export const WD = ['S', 'M', 'T', 'W', 'T', 'F', 'S'];

const usageOf = (d) => (isObject(d.usage) ? d.usage : {});
export const dayEntry = (d, dk) => {
  const u = usageOf(d);
  return !String(dk).startsWith('_') && Object.hasOwn(u, dk) && isObject(u[dk]) ? u[dk] : null;
};
const usageKeys = (d) => Object.keys(usageOf(d)).filter((k) => !k.startsWith('_'));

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

export function aggregate(d, days = daysForSpan(d)) {
  const sums = new Map();
  const hiding = hidesAny(d.cfg); // All time walks every stored day: as in dayTotalSec
  for (const dk of days) {
    const entry = dayEntry(d, dk);
    if (!entry) continue;
    for (const exe in entry) {
      if (exe.startsWith('_') || (hiding && isHidden(exe, d.cfg))) continue;
      sums.set(exe, (sums.get(exe) ?? 0) + num(entry[exe]));
    }
  }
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
    if (!exe.startsWith('_') && !(hiding && isHidden(exe, d.cfg))) total += num(entry[exe]);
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
