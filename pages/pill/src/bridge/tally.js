// Today's tally, the breaks and the longest sit of the logical day: kept in the settings as `stats`
// and rolled up by day into the usage document's `_stats`. This module alone changes it: it is
// seeded at load, rolled at the day's start, counted on a registered break, zeroed by Reset and
// written into the rollup before a usage save. The engine shows what the poll's tick carries.
import { putInOrder } from '../../../shared/byte-order.js';
import { isObject as isObj, num } from '../../../shared/values.js';

// Today's rollup from the tally; `off` belongs to the break fold and is kept.
export function writeRollup(usage, day, stats) {
  if (!isObj(usage._stats)) putInOrder(usage, '_stats', {});
  const prev = isObj(usage._stats[day]) ? usage._stats[day] : {};
  putInOrder(usage._stats, day, { b: num(stats.breaks), l: num(stats.longest), off: num(prev.off) });
}

// The tally to count on once the logical day is `day`: that day's stored rollup when it has one (the
// clock set back, a changed dayStart), so a stored day is never overwritten with a fresh count.
export function tallyFor(usage, day) {
  const roll = isObj(usage._stats) && isObj(usage._stats[day]) ? usage._stats[day] : {};
  return { date: day, breaks: num(roll.b), longest: num(roll.l) };
}

// The tally at load: the stored one when it is of today (its fields over zero counts), else today's
// rollup, from which a tally started afresh counts on as at a rollover while running.
export function seedTally(stored, day, usage = {}) {
  if (isObj(stored) && stored.date === day) return { date: day, breaks: 0, longest: 0, ...stored };
  return tallyFor(usage, day);
}

// The counts after one more break that ended a sit of `sitSec` seconds.
export const withBreak = (counts, sitSec) => ({
  breaks: num(counts.breaks) + 1,
  longest: Math.max(num(counts.longest), num(sitSec)),
});

// `b` is the bridge's state ({ cfg, usage }); `today()` is the current logical day's key.
export function createTally(b, today) {
  // Stamps today on the counts given, over the counts kept.
  const put = (fields) => {
    b.cfg.stats = { ...(isObj(b.cfg.stats) ? b.cfg.stats : {}), ...(isObj(fields) ? fields : {}), date: today() };
    return b.cfg.stats;
  };
  return {
    put,
    // What the engine shows: { breaks, longest }.
    counts: () => ({ breaks: b.cfg.stats.breaks, longest: b.cfg.stats.longest }),
    countBreak(sitSec) {
      put(withBreak(b.cfg.stats, sitSec));
    },
    reset() {
      put({ breaks: 0, longest: 0 });
    },
    // Another logical day counts a tally of its own: a day never seen starts from zero, a day that
    // already has a rollup counts on from it. The day left keeps its last counts in its rollup.
    roll(day) {
      const left = b.cfg.stats;
      if (isObj(left) && left.date === day) return;
      if (isObj(left) && typeof left.date === 'string' && isObj(b.usage[left.date])) {
        writeRollup(b.usage, left.date, left);
      }
      b.cfg.stats = tallyFor(b.usage, day);
    },
    rollup(day) {
      writeRollup(b.usage, day, b.cfg.stats);
    },
  };
}
