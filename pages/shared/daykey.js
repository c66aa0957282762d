// The logical day: the local date of an instant shifted back by `dayStart` hours, written as
// year-month-day without leading zeros. Keys are compared for equality; they are ordered and stepped
// by the calendar date they name, never as text and never by adding 86,400,000 ms (a day with a
// daylight-saving change has 23 or 25 hours).
export const HOUR_MS = 3600000;

export function keyOfDate(date) {
  return `${date.getFullYear()}-${date.getMonth() + 1}-${date.getDate()}`;
}

export function dayKeyAt(ms, dayStart) {
  return keyOfDate(new Date(ms - dayStart * HOUR_MS));
}

const KEY = /^(\d{1,6})-(\d{1,2})-(\d{1,2})$/;

// Local midnight of the day a key names; an Invalid Date for anything that is not a day key.
export function parseDay(key) {
  const m = KEY.exec(String(key));
  if (!m) return new Date(NaN);
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  // "2026-2-31" is not a day: the Date constructor would roll it into March.
  return d.getMonth() === Number(m[2]) - 1 && d.getDate() === Number(m[3]) ? d : new Date(NaN);
}

export const isDayKey = (key) => !Number.isNaN(parseDay(key).getTime());

// The key n calendar days after (or before, for negative n) the given one.
export function addDays(key, n) {
  const d = parseDay(key);
  d.setDate(d.getDate() + n);
  return keyOfDate(d);
}

// A day's position on a continuous count (whole days since 1970-01-01), for ordering and distances.
// Worked in UTC: a local-time conversion per key costs more than the rest of a long history's walk.
export function dayNumber(key) {
  const m = KEY.exec(String(key));
  if (!m) return NaN;
  const month = Number(m[2]) - 1;
  const day = Number(m[3]);
  const at = new Date(Date.UTC(Number(m[1]), month, day));
  return at.getUTCMonth() === month && at.getUTCDate() === day ? Math.round(at.getTime() / 86400000) : NaN;
}

export const compareDays = (a, b) => dayNumber(a) - dayNumber(b);

// n logical days ending with the one holding `nowMs`: newest first.
export function daysBack(n, nowMs, dayStart) {
  const keys = [];
  let key = dayKeyAt(nowMs, dayStart);
  for (let i = 0; i < n; i++) {
    keys.push(key);
    key = addDays(key, -1);
  }
  return keys;
}

// The same days, oldest first, ending with today.
export function lastDays(n, nowMs, dayStart) {
  return daysBack(n, nowMs, dayStart).reverse();
}
