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
// Counted from the numbers alone: a Date per key costs more than the rest of a long history's walk.
// As the UTC date would count it: years 0-99 name 1900-1999, and a date past the last one a Date
// holds (8.64e15 ms from the epoch) names no day.
const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
const MAX_DAY = 8.64e15 / 86400000;
const isLeap = (y) => (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;

export function dayNumber(key) {
  const m = KEY.exec(String(key));
  if (!m) return NaN;
  let y = Number(m[1]);
  if (y <= 99) y += 1900;
  const month = Number(m[2]);
  const day = Number(m[3]);
  if (month < 1 || month > 12 || day < 1 || day > (month === 2 && isLeap(y) ? 29 : MONTH_DAYS[month - 1])) return NaN;
  // Days from civil: years counted from March, so the leap day ends a year.
  const ym = month <= 2 ? y - 1 : y;
  const era = Math.floor(ym / 400);
  const yoe = ym - era * 400;
  const doy = Math.floor((153 * (month > 2 ? month - 3 : month + 9) + 2) / 5) + day - 1;
  const n = era * 146097 + yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy - 719468;
  return n <= MAX_DAY ? n : NaN;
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
