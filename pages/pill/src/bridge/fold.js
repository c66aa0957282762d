// Folding a registered break into the lifetime counters, today's rollup and the break log.
import { MAX_BREAK_LOG } from '../../../shared/constants.js';
import { putInOrder } from '../../../shared/byte-order.js';
import { isObject as isObj, num } from '../../../shared/values.js';

// A break of at least this many seconds counts as a long one.
export const LONG_BREAK_SEC = 300;

function wholeSeconds(v) {
  return typeof v === 'number' && Number.isFinite(v) && v > 0 ? Math.round(v) : 0;
}

// The streak step: `today` and `yesterday` are the day keys of now and of 24 hours earlier.
export function markActiveDay(life, today, yesterday) {
  if (life.lastActiveDay === today) return;
  life.currentStreak = life.lastActiveDay === yesterday ? num(life.currentStreak) + 1 : 1;
  life.bestStreak = Math.max(num(life.bestStreak), life.currentStreak);
  life.daysActive = num(life.daysActive) + 1;
  if (!life.firstDay) life.firstDay = today;
  life.lastActiveDay = today;
}

// Folds { sitSec, breakSec, reachedNag } into `life` and `usage`, both changed in place.
export function foldBreak(life, usage, rec, { nowMs, today, yesterday }) {
  const sit = wholeSeconds(rec.sitSec);
  const dur = wholeSeconds(rec.breakSec);
  life.breaks = num(life.breaks) + 1;
  life.offScreenSec = num(life.offScreenSec) + dur;
  if (dur >= LONG_BREAK_SEC) life.longBreakSec = num(life.longBreakSec) + dur;
  life.longestBreakSec = Math.max(num(life.longestBreakSec), dur);
  life.longestSitSec = Math.max(num(life.longestSitSec), sit);
  if (rec.reachedNag) life.nagSessions = num(life.nagSessions) + 1;
  else life.cleanSessions = num(life.cleanSessions) + 1;
  markActiveDay(life, today, yesterday);

  // Keys in byte order, as the usage document keeps them (usage.js).
  if (!isObj(usage._stats)) putInOrder(usage, '_stats', {});
  if (!isObj(usage._stats[today])) putInOrder(usage._stats, today, {});
  const roll = usage._stats[today];
  putInOrder(roll, 'off', num(roll.off) + dur);

  if (!Array.isArray(usage._breaks)) putInOrder(usage, '_breaks', []);
  usage._breaks.push({ dur, sit, t: nowMs - dur * 1000 });
  if (usage._breaks.length > MAX_BREAK_LOG) {
    usage._breaks.splice(0, usage._breaks.length - MAX_BREAK_LOG);
  }
}
