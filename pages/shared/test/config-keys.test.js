// Both pages read the settings document through the one table: the same stored values give each
// page its own rule's answer, and values no rule can use take the default.
import test from 'node:test';
import assert from 'node:assert/strict';
import { createEngine } from '../../pill/src/engine/engine.js';
import { breakThreshold } from '../../pill/src/engine/ladder.js';
import { pillDocument } from '../../pill/src/bridge/config-merge.js';
import { hydrate as dashHydrate } from '../../dashboard/src/config-store.js';
import { resetState, state } from '../../dashboard/src/state.js';
import { DASH_KEYS, dashDefaults, pillDefaults, SETTINGS } from '../config-keys.js';

function pillEngine(file) {
  const fs = { pushHud() {}, recordBreak() {}, resetTally() {}, saveConfig() {} };
  const e = createEngine({ fs, render() {}, hourNow: () => 12 });
  e.applySettings(file);
  return e.S;
}

function dash(file) {
  resetState();
  dashHydrate(file);
  return state;
}

const pillDayStart = (file) => pillDocument(file, pillDefaults('x'), () => 'x').dayStart;

// key, stored value, pill engine's value, dashboard's value (undefined: not that page's key)
const CASES = [
  ['brkSec', undefined, 120, 120],
  ['brkSec', null, 120, 120],
  ['brkSec', 0, 0, 0], // kept by both rules; the pill reads 0 as "120 s"
  ['brkSec', -1, 120, 120],
  ['brkSec', [], 120, 120],
  ['brkSec', 'abc', 120, 120],
  ['brkSec', {}, 120, 120],
  ['brkSec', 1e400, 120, 120],
  ['brkSec', 45, 45, 45],
  ['warn', 0, 12, 12],
  ['warn', false, 12, 12],
  ['warn', 'abc', 12, 12],
  ['warn', 3, 3, 3], // below the slider's range still works: the pill accepts any threshold
  ['theme', 'blue', 'dark', 'light'],
  ['theme', '', 'dark', 'light'],
  ['theme', 'light', 'light', 'light'],
  ['activeFrom', 0, 0, 0],
  ['activeFrom', null, 9, 9],
  ['activeFrom', 25, 9, 9],
  ['activeFrom', 7.5, 9, 9],
  ['sound', 'yes', true, true],
  ['sound', 0, false, false],
  ['aot', 0, undefined, true],
  ['aot', false, undefined, false],
  ['dayFmt', 'xyz', undefined, 'letter'],
  ['goal', 0, undefined, 3],
  ['goal', 'x', undefined, 3],
  ['catOverride', [], undefined, {}],
  ['notif', 'x', undefined, { reminders: true, celebrate: true, summary: true, weekly: false, milestone: true }],
];

test('each page takes a stored setting by its own rule; unusable values take the default', () => {
  for (const [key, stored, pill, dashboard] of CASES) {
    const file = stored === undefined ? {} : { [key]: stored };
    const what = `${key} = ${JSON.stringify(stored)}`;
    if (pill !== undefined) assert.deepEqual(pillEngine(file)[key], pill, `pill: ${what}`);
    if (dashboard !== undefined) assert.deepEqual(dash(file).cfg[key], dashboard, `dashboard: ${what}`);
  }
});

test('the break threshold is never unusable', () => {
  for (const stored of [-1, [], 'abc', {}, 0, null]) {
    assert.equal(breakThreshold(pillEngine({ brkSec: stored })), 120, JSON.stringify(stored));
  }
  assert.equal(breakThreshold(pillEngine({ sens: 'High' })), 60, 'no brkSec: the legacy sensitivity');
});

test('the day shift is a whole hour of the day on both pages', () => {
  for (const [stored, want] of [[1e300, 4], ['6', 4], [-1, 4], [2.5, 4], [24, 4], [null, 4], [0, 0], [6, 6], [23, 23]]) {
    assert.equal(pillDayStart({ dayStart: stored }), want, `pill ${stored}`);
    assert.equal(dash({ dayStart: stored }).dayStart, want, `dashboard ${stored}`);
  }
});

test('the table gives each page its key set and defaults', () => {
  assert.equal(DASH_KEYS.length, 32);
  const pill = pillDefaults('2026-7-6');
  assert.deepEqual(pill.stats, { date: '2026-7-6', breaks: 0, longest: 0 });
  assert.equal(pill.theme, 'dark');
  assert.equal(dashDefaults().theme, 'light');
  assert.equal('persist' in dashDefaults(), false, 'persist has no value before the file is read');
  for (const row of SETTINGS) assert.ok(row.pill !== undefined || row.dash !== undefined, row.key);
  pill.show.breaks = false;
  assert.equal(pillDefaults('x').show.breaks, true, 'each call makes fresh objects');
});
