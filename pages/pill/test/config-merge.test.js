import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pillDocument } from '../src/bridge/config-merge.js';
import { LIFE_DEFAULTS, pillDefaults } from '../../shared/config-keys.js';
import { takeDashboardKeys } from '../../shared/config-write.js';

const TODAY = '2026-7-6';
const defaults = pillDefaults(TODAY);
// today's key depends on the day shift; enough here to see which shift pillDocument used
const keyOf = (ds) => (ds === 4 ? TODAY : `shift-${ds}`);
const load = (v) => pillDocument(v, defaults, keyOf);

test('the loaded pill document fills every pill key from the defaults', () => {
  for (const loaded of [undefined, null, {}, [], 'text', 5, true]) {
    const { cfg, dayStart } = load(loaded);
    assert.deepEqual(cfg, defaults, `loaded ${JSON.stringify(loaded)}`);
    assert.equal(dayStart, 4);
  }
  const { cfg } = load({ warn: 20 });
  assert.deepEqual(cfg, { ...defaults, warn: 20 });
  assert.notEqual(cfg.life, defaults.life, 'a copy, not the defaults themselves');
});

test('the loaded pill document keeps loaded values, unknown keys and nested objects as stored at the top level', () => {
  const { cfg } = load({ noTrack: { 'code.exe': true }, brkSec: null, myOwnKey: [1, 2], pos: { x: 3, y: 4 } });
  assert.deepEqual(cfg.noTrack, { 'code.exe': true });
  assert.equal(cfg.brkSec, null);
  assert.deepEqual(cfg.myOwnKey, [1, 2]);
  assert.deepEqual(cfg.pos, { x: 3, y: 4 });
});

test('the loaded pill document keeps a "__proto__" key of the file as data, at the top and one level deep', () => {
  const text = '{"__proto__":{"warn":99},"show":{"__proto__":{"x":1}},"theme":"light"}';
  const { cfg } = load(JSON.parse(text));
  assert.equal(Object.getPrototypeOf(cfg), Object.prototype);
  assert.equal(Object.getPrototypeOf(cfg.show), Object.prototype);
  assert.equal(cfg.warn, defaults.warn);
  const written = JSON.parse(JSON.stringify(cfg));
  assert.deepEqual(Object.getOwnPropertyDescriptor(written, '__proto__').value, { warn: 99 });
  assert.deepEqual(Object.getOwnPropertyDescriptor(written.show, '__proto__').value, { x: 1 });
  assert.equal(written.theme, 'light');
});

test('the loaded pill document rebuilds show, stats and life one level deep', () => {
  const life = { ...LIFE_DEFAULTS, breaks: 9, screenSec: 500, lastActiveDay: '2026-7-5' };
  delete life.bestStreak;
  const { cfg } = load({
    show: { since: false },
    stats: { date: TODAY, breaks: 3 },
    life,
  });
  assert.deepEqual(cfg.show, { breaks: true, longest: true, since: false });
  assert.deepEqual(cfg.stats, { date: TODAY, breaks: 3, longest: 0 });
  assert.equal(cfg.life.bestStreak, 0);
  assert.equal(cfg.life.breaks, 9);
  assert.equal(cfg.life.lastActiveDay, '2026-7-5');
  // a non-object in the file gives the defaults
  assert.deepEqual(load({ show: 7, life: null }).cfg.show, defaults.show);
});

test('the loaded pill document resets the tally of another day and nothing else', () => {
  const life = { ...LIFE_DEFAULTS, breaks: 4 };
  const { cfg } = load({ stats: { date: '2026-7-5', breaks: 5, longest: 900 }, life });
  assert.deepEqual(cfg.stats, { date: TODAY, breaks: 0, longest: 0 });
  assert.deepEqual(cfg.life, life);
});

test('the loaded pill document takes the day shift from a numeric dayStart only, before the tally check', () => {
  const shifted = load({ dayStart: 6, stats: { date: 'shift-6', breaks: 2, longest: 10 } });
  assert.equal(shifted.dayStart, 6);
  assert.deepEqual(shifted.cfg.stats, { date: 'shift-6', breaks: 2, longest: 10 });
  const odd = load({ dayStart: '6' });
  assert.equal(odd.dayStart, 4);
  assert.equal(odd.cfg.dayStart, '6', 'the stored value itself is kept');
});

test('the loaded pill document deletes the legacy mini and sync keys', () => {
  const { cfg } = load({ mini: true, sync: { a: 1 }, theme: 'light' });
  assert.equal('mini' in cfg, false);
  assert.equal('sync' in cfg, false);
  assert.equal(cfg.theme, 'light');
});

test('the dashboard keys are taken from the file by their copy rules', () => {
  const cfg = load({}).cfg;
  cfg.tasks = [{ id: 'a', text: 'x', done: false }];
  cfg.goal = 3;
  const file = {
    theme: 'light', warn: null, nag: 25, sens: 'High', paused: true,
    show: { breaks: false },
    goal: null, goalMax: 480, dayFmt: 'date', updateCheckHours: 6, updateAutoCheck: false,
    notif: { reminders: false }, track: 'idle', catOverride: { 'x.exe': 'Games' }, noTrack: [],
    pauseMeeting: true, activeFrom: 0, openDash: false,
    // never taken from the file
    pos: { x: 1, y: 1 }, view: 0, tasks: [], stats: { breaks: 99 }, life: { breaks: 99 }, mini: 1,
  };
  const changed = takeDashboardKeys(cfg, file);
  assert.deepEqual(changed, {});
  assert.equal(cfg.theme, 'light');
  assert.equal(cfg.warn, 12, 'null is not copied');
  assert.equal(cfg.nag, 25);
  assert.equal(cfg.sens, 'High');
  assert.equal(cfg.paused, true);
  assert.deepEqual(cfg.show, { breaks: false, longest: true, since: true });
  assert.equal(cfg.goal, 3);
  assert.equal(cfg.goalMax, 480);
  assert.equal(cfg.dayFmt, 'date');
  assert.equal(cfg.updateCheckHours, 6);
  assert.equal(cfg.updateAutoCheck, false);
  assert.deepEqual(cfg.notif, { reminders: false }, 'objects replace whole');
  assert.equal(cfg.track, undefined, 'a non-object is not copied');
  assert.deepEqual(cfg.catOverride, { 'x.exe': 'Games' });
  assert.deepEqual(cfg.noTrack, {}, 'an array is not an object here');
  assert.equal(cfg.pauseMeeting, true);
  assert.equal(cfg.activeFrom, 0, '0 is a value');
  assert.equal(cfg.openDash, false);
  assert.equal(cfg.pos, null);
  assert.equal(cfg.view, 2);
  assert.deepEqual(cfg.tasks, [{ id: 'a', text: 'x', done: false }]);
  assert.equal(cfg.stats.breaks, 0);
  assert.equal(cfg.life.breaks, 0);
  assert.equal('mini' in cfg, false);
});

test('aot, hotkeys, persist and dayStart are reported when they need acting on', () => {
  const cases = [
    [{ aot: false }, { aot: false }],
    [{ aot: true }, {}],
    [{ aot: null, hotkeys: null, persist: null }, {}],
    [{ hotkeys: true }, { hotkeys: true }],
    [{ persist: false }, { persist: false }],
    [{ dayStart: 6 }, { dayStart: 6 }],
    [{ dayStart: '6' }, {}],
  ];
  for (const [file, want] of cases) {
    const cfg = load({}).cfg;
    assert.deepEqual(takeDashboardKeys(cfg, file), want, JSON.stringify(file));
    for (const [k, v] of Object.entries(want)) assert.equal(cfg[k], v);
  }
});

test('keys the pill changed itself can be kept out of the copy', () => {
  const cfg = load({}).cfg;
  cfg.theme = 'light';
  const changed = takeDashboardKeys(cfg, { theme: 'dark', persist: false, warn: 20 }, (k) => k === 'theme' || k === 'persist');
  assert.equal(cfg.theme, 'light');
  assert.equal(cfg.persist, true);
  assert.equal(cfg.warn, 20);
  assert.deepEqual(changed, {});
});
