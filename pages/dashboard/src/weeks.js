// The rolling windows the Habits and Breaks tabs read, and the daily break goal they measure against.
import { dashDefault } from '../../shared/config-keys.js';
import { num } from '../../shared/values.js';
import { $ } from './dom.js';
import { lastDays } from './readers.js';

export const DEFAULT_GOAL = dashDefault('goal');

// A missing, zero or unusable goal counts as the default.
export const goalOf = (cfg) => (num(cfg?.goal) > 0 ? cfg.goal : DEFAULT_GOAL);

// Calendar-stepped, oldest first, each ending with today: the last 30 days, the last 7, the 7 before
// those, and the last 14.
export function windowsOf(d) {
  const d30 = lastDays(d, 30);
  return { d30, days7: d30.slice(23), prev7: d30.slice(16, 23), days14: d30.slice(16) };
}

export const sumOver = (days, f) => days.reduce((t, dk) => t + f(dk), 0);

// "1 day", "0 days", "3 days"
export const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;

// The shared hero band: its two decorative layers around a row.
export const heroBand = (row) =>
  `<div class="mt-hero"><div class="mt-hsphere"></div><div class="mt-htopo"></div><div class="mt-hrow">${row}</div></div>`;

// Sets a text when the element is there (an absent element skips its own write).
export function setText(id, text) {
  const el = $(id);
  if (el) el.textContent = text;
  return el;
}

export function setHTML(id, html) {
  const el = $(id);
  if (el) el.innerHTML = html;
  return el;
}
