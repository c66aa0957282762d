// Logical-day keys under the page's own rollover hour; must agree with the pill's for every instant.
import { state } from './state.js';

const HOUR = 3600000;

export function dayKey(date) {
  return `${date.getFullYear()}-${date.getMonth() + 1}-${date.getDate()}`;
}

export function keyAt(ms) {
  return dayKey(new Date(ms - state.dayStart * HOUR));
}

export function todayK() {
  return keyAt(Date.now());
}

export function isToday(dk) {
  return dk === todayK();
}

// Keys are ordered by the date they name, never as text.
export function parseDay(dk) {
  const [y, m, d] = String(dk).split('-').map(Number);
  return new Date(y, m - 1, d);
}
