// Read-only questions about history, over the dashboard's copies of usage, hud and settings.
import { isHidden, isSet, pretty } from './catalog.js';
import { isToday, keyAt, parseDay } from './daykey.js';
import { hourShort } from './format.js';
import { state } from './state.js';

const DAY = 86400000;
export const WD = ['S', 'M', 'T', 'W', 'T', 'F', 'S'];

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const dayEntry = (dk) => (isObject(state.usage[dk]) && !String(dk).startsWith('_') ? state.usage[dk] : null);
const usageKeys = () => Object.keys(state.usage).filter((k) => !k.startsWith('_'));

// Newest first.
function keysBack(n) {
  const now = Date.now();
  return Array.from({ length: n }, (_, i) => keyAt(now - i * DAY));
}

export function daysForSpan() {
  switch (state.span) {
    case 0: return keysBack(1);
    case 1: return keysBack(7);
    case 2: return keysBack(30);
    default: return usageKeys();
  }
}

function sortBySec(list) {
  // Array.prototype.sort is stable: equal seconds keep the order they were first met in.
  return list.sort((a, b) => b.sec - a.sec);
}

export function aggregate(days = daysForSpan()) {
  const sums = new Map();
  for (const dk of days) {
    const entry = dayEntry(dk);
    if (!entry) continue;
    for (const [exe, sec] of Object.entries(entry)) {
      if (exe.startsWith('_') || isHidden(exe)) continue;
      sums.set(exe, (sums.get(exe) ?? 0) + num(sec));
    }
  }
  const apps = sortBySec([...sums].map(([exe, sec]) => ({ ...pretty(exe), sec, exe })));
  const total = apps.reduce((t, a) => t + a.sec, 0);
  const perCat = new Map();
  for (const a of apps) perCat.set(a.cat, (perCat.get(a.cat) ?? 0) + a.sec);
  const cats = sortBySec([...perCat].map(([cat, sec]) => ({ cat, sec })));
  return { apps, total, cats, days };
}

export function dayTotalSec(dk) {
  const entry = dayEntry(dk);
  if (!entry) return 0;
  let total = 0;
  for (const [exe, sec] of Object.entries(entry)) {
    if (!exe.startsWith('_') && !isHidden(exe)) total += num(sec);
  }
  return total;
}

export function statOf(dk) {
  const stats = state.usage._stats;
  return isObject(stats) && isObject(stats[dk]) ? stats[dk] : null;
}

// Today's figures come from the live state: the rollup trails it by up to 30 counted seconds.
export function breaksOn(dk) {
  if (isToday(dk)) return num(state.hud.breaks);
  return num(statOf(dk)?.b);
}

export function longestOn(dk) {
  if (isToday(dk)) return Math.max(num(state.hud.longest), num(state.hud.elapsed));
  return num(statOf(dk)?.l);
}

export function offOn(dk) {
  return num(statOf(dk)?.off);
}

export function hoursOn(dk) {
  const hours = state.usage._hours;
  return isObject(hours) && Array.isArray(hours[dk]) ? hours[dk] : [];
}

const NIGHT = [23, 0, 1, 2, 3, 4];
export function nightSecOn(dk) {
  const h = hoursOn(dk);
  return NIGHT.reduce((t, i) => t + num(h[i]), 0);
}

// Oldest first, ending with today.
export function lastDays(n) {
  return keysBack(n).reverse();
}

export function wdLetters(days) {
  return days.map((dk) => WD[parseDay(dk).getDay()]);
}

export function breakEvents() {
  return Array.isArray(state.usage._breaks) ? [...state.usage._breaks] : [];
}

export function peakHour(dk) {
  const h = hoursOn(dk);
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

export function logicalHours() {
  return Array.from({ length: 24 }, (_, i) => (state.dayStart + i) % 24);
}

const TICKS = [0, 5, 9, 14, 18, 23];
export function axisTicks(order) {
  return TICKS.map((i) => `<span>${hourShort(order[i])}</span>`).join('');
}

export function activeDayKeys() {
  const keys = usageKeys().filter((dk) => dayTotalSec(dk) > 0);
  const seen = new Set(keys);
  const stats = state.usage._stats;
  if (isObject(stats)) {
    for (const [dk, r] of Object.entries(stats)) {
      if (isObject(r) && isSet(r.b) && !seen.has(dk)) {
        keys.push(dk);
        seen.add(dk);
      }
    }
  }
  return keys;
}
