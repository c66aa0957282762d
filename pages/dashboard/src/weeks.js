// The rolling windows the Habits and Breaks tabs read, and the daily break goal they measure against.
import { dashDefault } from '../../shared/config-keys.js';
import { num } from '../../shared/values.js';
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
