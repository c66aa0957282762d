import { test } from 'node:test';
import assert from 'node:assert/strict';
import { foldBreak, markActiveDay } from '../src/bridge/fold.js';
import { MAX_BREAK_LOG } from '../../shared/constants.js';
import { LIFE_DEFAULTS } from '../../shared/config-keys.js';

const NOW = new Date(2026, 6, 6, 15, 0).getTime();
const at = { nowMs: NOW, today: '2026-7-6', yesterday: '2026-7-5' };

test('the first break ever', () => {
  const life = { ...LIFE_DEFAULTS, screenSec: 50 };
  const usage = {};
  foldBreak(life, usage, { sitSec: 600.4, breakSec: 130, reachedNag: false }, at);
  assert.deepEqual(life, {
    ...LIFE_DEFAULTS,
    screenSec: 50,
    breaks: 1,
    cleanSessions: 1,
    offScreenSec: 130,
    longestBreakSec: 130,
    longestSitSec: 600,
    daysActive: 1,
    currentStreak: 1,
    bestStreak: 1,
    firstDay: '2026-7-6',
    lastActiveDay: '2026-7-6',
  });
  assert.deepEqual(usage, { _stats: { '2026-7-6': { off: 130 } }, _breaks: [{ t: NOW - 130000, dur: 130, sit: 600 }] });
});

test('long breaks start at 300 seconds and nag sessions are counted apart', () => {
  const cases = [
    // [breakSec, reachedNag, longBreakSec, nagSessions, cleanSessions]
    [300, true, 300, 1, 0],
    [299, false, 0, 0, 1],
    [0, false, 0, 0, 1],
    [-5, false, 0, 0, 1],
    [undefined, true, 0, 1, 0],
  ];
  for (const [breakSec, reachedNag, longBreak, nag, clean] of cases) {
    const life = { ...LIFE_DEFAULTS };
    const usage = { _stats: { '2026-7-6': { b: 2, l: 40, off: 10 } } };
    foldBreak(life, usage, { sitSec: 5, breakSec, reachedNag }, at);
    const dur = Math.max(0, breakSec ?? 0);
    assert.equal(life.longBreakSec, longBreak, `break ${breakSec}`);
    assert.equal(life.nagSessions, nag);
    assert.equal(life.cleanSessions, clean);
    assert.equal(life.offScreenSec, dur);
    assert.deepEqual(usage._stats['2026-7-6'], { b: 2, l: 40, off: 10 + dur }, 'b and l are left as they are');
    assert.deepEqual(usage._breaks.at(-1), { t: NOW - dur * 1000, dur, sit: 5 });
  }
});

test('the streak runs over consecutive active days and restarts after a gap', () => {
  const life = { ...LIFE_DEFAULTS };
  const steps = [
    // [today, yesterday, currentStreak, bestStreak, daysActive]
    ['2026-7-3', '2026-7-2', 1, 1, 1],
    ['2026-7-4', '2026-7-3', 2, 2, 2],
    ['2026-7-4', '2026-7-3', 2, 2, 2], // a second break on the same day
    ['2026-7-5', '2026-7-4', 3, 3, 3],
    ['2026-7-7', '2026-7-6', 1, 3, 4],
  ];
  for (const [today, yesterday, cur, best, days] of steps) {
    markActiveDay(life, today, yesterday);
    assert.deepEqual([life.currentStreak, life.bestStreak, life.daysActive], [cur, best, days], today);
  }
  assert.equal(life.firstDay, '2026-7-3');
  assert.equal(life.lastActiveDay, '2026-7-7');
});

test('the break log keeps the latest entries and replaces a log that is not a list', () => {
  const full = Array.from({ length: MAX_BREAK_LOG }, (_, i) => ({ t: i, dur: 1, sit: 1 }));
  const usage = { _breaks: full };
  foldBreak({ ...LIFE_DEFAULTS }, usage, { sitSec: 2, breakSec: 3 }, at);
  assert.equal(usage._breaks.length, MAX_BREAK_LOG);
  assert.equal(usage._breaks[0].t, 1, 'the oldest is gone');
  assert.deepEqual(usage._breaks.at(-1), { t: NOW - 3000, dur: 3, sit: 2 });

  for (const bad of [{ 0: 'x' }, 'log', null, 5]) {
    const u = { _breaks: bad, _stats: 'broken' };
    foldBreak({ ...LIFE_DEFAULTS }, u, { sitSec: 2, breakSec: 3 }, at);
    assert.deepEqual(u._breaks, [{ t: NOW - 3000, dur: 3, sit: 2 }]);
    assert.deepEqual(u._stats, { '2026-7-6': { off: 3 } });
  }
});
