import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dayKeyAt } from '../src/bridge/daykey.js';

test('day keys follow the local date shifted back by dayStart hours', () => {
  const cases = [
    // [year, month (0-based), day, hour, minute, dayStart, key]
    [2026, 6, 6, 3, 59, 4, '2026-7-5'],
    [2026, 6, 6, 4, 0, 4, '2026-7-6'],
    [2026, 6, 6, 0, 30, 0, '2026-7-6'],
    [2026, 6, 5, 23, 59, 0, '2026-7-5'],
    [2026, 9, 1, 12, 0, 4, '2026-10-1'],
    [2026, 8, 30, 12, 0, 4, '2026-9-30'],
    [2027, 0, 1, 2, 0, 4, '2026-12-31'],
    // dayStart moved from 4 to 6 at 05:00: the same instant falls back into the previous date
    [2026, 6, 6, 5, 0, 4, '2026-7-6'],
    [2026, 6, 6, 5, 0, 6, '2026-7-5'],
    [2026, 6, 6, 6, 0, 6, '2026-7-6'],
  ];
  for (const [y, mo, d, h, mi, ds, key] of cases) {
    assert.equal(dayKeyAt(new Date(y, mo, d, h, mi).getTime(), ds), key, `${y}-${mo + 1}-${d} ${h}:${mi} dayStart ${ds}`);
  }
});
