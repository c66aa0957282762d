import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createTally, seedTally } from '../src/bridge/tally.js';

const DAY = '2026-7-6';
const roll = (b, l, off) => ({ b, l, off });

function tallyOf({ stats, usage = {} }) {
  const b = { cfg: { stats }, usage };
  const clock = { day: DAY };
  return { b, clock, tally: createTally(b, () => clock.day) };
}

test('the tally at load: the stored one of today, else today\'s rollup, else zero', () => {
  const usage = { _stats: { [DAY]: roll(3, 500, 60), '2026-7-5': roll(9, 900, 0) } };
  const cases = [
    ['of today', { date: DAY, breaks: 2 }, {}, { date: DAY, breaks: 2, longest: 0 }],
    ['of today, ahead of its rollup', { date: DAY, breaks: 4, longest: 600 }, usage, { date: DAY, breaks: 4, longest: 600 }],
    ['of another day, today rolled up', { date: '2026-7-5', breaks: 9, longest: 900 }, usage, { date: DAY, breaks: 3, longest: 500 }],
    ['of another day, today never seen', { date: '2026-7-5', breaks: 9 }, {}, { date: DAY, breaks: 0, longest: 0 }],
    ['none', undefined, usage, { date: DAY, breaks: 3, longest: 500 }],
    ['not an object', 'x', {}, { date: DAY, breaks: 0, longest: 0 }],
  ];
  for (const [name, stored, u, want] of cases) assert.deepEqual(seedTally(stored, DAY, u), want, name);
});

test('a break counts one more and the longest sit; Reset zeroes both; each is stamped today', () => {
  const { b, tally } = tallyOf({ stats: { date: DAY, breaks: 2, longest: 700 } });
  tally.countBreak(300);
  assert.deepEqual(b.cfg.stats, { date: DAY, breaks: 3, longest: 700 });
  tally.countBreak(1200);
  assert.deepEqual(tally.counts(), { breaks: 4, longest: 1200 });
  tally.reset();
  assert.deepEqual(b.cfg.stats, { date: DAY, breaks: 0, longest: 0 });
  tally.put({ breaks: 5 });
  assert.deepEqual(b.cfg.stats, { date: DAY, breaks: 5, longest: 0 }, 'fields not given are kept');
});

test('the day\'s start rolls the tally: the day left keeps its counts, the day entered counts on from its own', () => {
  const cases = [
    {
      name: 'into a day never seen',
      usage: { '2026-7-5': { a: 1 }, _stats: { '2026-7-5': roll(1, 10, 40) } },
      to: DAY,
      tally: { date: DAY, breaks: 0, longest: 0 },
      rollups: { '2026-7-5': roll(4, 300, 40) },
    },
    {
      name: 'back into a day rolled up before (the clock set back)',
      usage: { '2026-7-5': { a: 1 }, '2026-7-4': { a: 1 }, _stats: { '2026-7-4': roll(6, 800, 0) } },
      to: '2026-7-4',
      tally: { date: '2026-7-4', breaks: 6, longest: 800 },
      rollups: { '2026-7-4': roll(6, 800, 0), '2026-7-5': roll(4, 300, 0) },
    },
    {
      // no counted second that day: nothing to roll up into
      name: 'out of a day without usage',
      usage: {},
      to: DAY,
      tally: { date: DAY, breaks: 0, longest: 0 },
      rollups: undefined,
    },
  ];
  for (const c of cases) {
    const { b, clock, tally } = tallyOf({ stats: { date: '2026-7-5', breaks: 4, longest: 300 }, usage: c.usage });
    clock.day = c.to;
    tally.roll(c.to);
    assert.deepEqual(b.cfg.stats, c.tally, c.name);
    assert.deepEqual(b.usage._stats, c.rollups, c.name);
    tally.roll(c.to);
    assert.deepEqual(b.cfg.stats, c.tally, `${c.name}: the same day again changes nothing`);
  }
});

test('the rollup takes the counts and keeps the break seconds of the fold', () => {
  const { b, tally } = tallyOf({ stats: { date: DAY, breaks: 2, longest: 90 }, usage: { _stats: { [DAY]: { off: 300 } } } });
  tally.rollup(DAY);
  assert.deepEqual(b.usage._stats[DAY], roll(2, 90, 300));
});
