import test from 'node:test';
import assert from 'node:assert/strict';
import { dayKeyAt, dayNumber } from '../../shared/daykey.js';
import {
  activeDayKeys, aggregate, axisTicks, breakEvents, breaksOn, dayTotalSec, daysForSpan, historyIndex, hoursOn,
  isToday, lastDays, logicalHours, longestOn, nightSecOn, offOn, peakHour, todayKey, wdLetters,
} from '../src/readers.js';
import { zeroHud } from '../src/state.js';
import { dashDefaults } from '../../shared/config-keys.js';

const DAY = 86400000;
// What the readers read, as the frame hands it to them.
const fixture = (over = {}) => ({ usage: {}, cfg: dashDefaults(), hud: zeroHud(), dayStart: 4, span: 0, now: Date.now(), ...over });
let d = fixture();
const keyAt = (ms) => dayKeyAt(ms, d.dayStart);
const todayK = () => keyAt(d.now);

test('daysForSpan and lastDays', async (t) => {
  t.beforeEach(() => { d = fixture(); });
  await t.test('day, week newest first, month, all time in document order', () => {
    d.usage = { '2026-9-30': {}, '2026-10-1': {}, _stats: {}, _hours: {} };
    assert.deepEqual(daysForSpan(d), [todayK()]);
    d.span = 1;
    const week = daysForSpan(d);
    assert.equal(week.length, 7);
    assert.equal(week[0], todayK());
    assert.equal(week[1], keyAt(Date.now() - DAY));
    assert.deepEqual(lastDays(d, 7), [...week].reverse());
    d.span = 2;
    assert.equal(daysForSpan(d).length, 30);
    d.span = 3;
    assert.deepEqual(daysForSpan(d), ['2026-9-30', '2026-10-1']);
  });
  await t.test('weekday letters', () => {
    assert.deepEqual(wdLetters(['2026-7-5', '2026-7-6', '2026-7-11']), ['S', 'M', 'S']);
  });
});

test('aggregate', async (t) => {
  t.beforeEach(() => { d = fixture(); });

  await t.test('sums per executable as stored, largest first, ties in first-met order', () => {
    d.usage = {
      '2026-7-5': { 'b.exe': 100, 'chrome.exe': 50, _x: 999 },
      '2026-7-6': { 'a.exe': 100, 'Chrome.exe': 30, 'chrome.exe': 60, 'b.exe': 0 },
    };
    const agg = aggregate(d, ['2026-7-5', '2026-7-6', '2026-7-7']);
    assert.deepEqual(agg.apps.map((a) => [a.exe, a.sec]),
      [['chrome.exe', 110], ['b.exe', 100], ['a.exe', 100], ['Chrome.exe', 30]]);
    assert.deepEqual(agg.apps[0], { name: 'Chrome', cat: 'Browser', sub: 'Web browser', sec: 110, exe: 'chrome.exe' });
    assert.equal(agg.apps[3].name, 'Chrome');
    assert.equal(agg.total, 340);
    assert.deepEqual(agg.cats, [{ cat: 'Other', sec: 200 }, { cat: 'Browser', sec: 140 }]);
    assert.deepEqual(agg.days, ['2026-7-5', '2026-7-6', '2026-7-7']);
  });

  await t.test('days without entries give empty lists', () => {
    assert.deepEqual(aggregate(d, ['2026-1-1']), { apps: [], total: 0, cats: [], days: ['2026-1-1'] });
  });

  await t.test('a hidden application leaves the totals but stays in the hour counts', () => {
    const dk = '2026-7-5';
    const hours = Array(24).fill(0);
    hours[2] = 500; hours[14] = 100;
    d.usage = { [dk]: { 'Slack.exe': 500, 'code.exe': 100 }, _hours: { [dk]: hours } };
    d.cfg.hideApps = { 'slack.exe': true };
    assert.deepEqual(aggregate(d, [dk]).apps.map((a) => a.exe), ['code.exe']);
    assert.equal(dayTotalSec(d, dk), 100);
    assert.equal(peakHour(d, dk), 2);
    assert.equal(nightSecOn(d, dk), 500);
    d.usage[dk] = { 'Slack.exe': 500 };
    assert.deepEqual(activeDayKeys(d), []);
  });

  await t.test('category overrides regroup the sums', () => {
    d.usage = { d: { 'code.exe': 10, 'steam.exe': 5 } };
    d.cfg.catOverride = { 'code.exe': 'Games' };
    assert.deepEqual(aggregate(d, ['d']).cats, [{ cat: 'Games', sec: 15 }]);
  });

  await t.test('an override outside the four categories keeps its own name and its seconds', () => {
    d.usage = { d: { 'code.exe': 10, 'steam.exe': 5, 'chrome.exe': 7, 'vlc.exe': 1 } };
    d.cfg.catOverride = { 'code.exe': 'Work', 'steam.exe': { bad: 1 }, 'chrome.exe': 'constructor' };
    const agg = aggregate(d, ['d']);
    assert.deepEqual(agg.cats, [{ cat: 'Work', sec: 10 }, { cat: 'constructor', sec: 7 }, { cat: 'Other', sec: 6 }]);
    assert.equal(agg.cats.reduce((t, c) => t + c.sec, 0), agg.total);
    assert.deepEqual(agg.apps.map((a) => a.cat), ['Work', 'constructor', 'Other', 'Other'], 'a value that is not text names nothing');
  });
});

test('per-day readers', async (t) => {
  t.beforeEach(() => { d = fixture(); });

  await t.test('today comes from the live state, other days from the rollup', () => {
    const today = todayK();
    d.usage = { _stats: { [today]: { b: 5, l: 1200, off: 300 }, '2026-1-2': { b: 2, l: 900 }, '2026-1-3': { off: 60 } } };
    d.hud = { elapsed: 2400, breaks: 0, longest: 1800, hadBreak: false };
    assert.equal(breaksOn(d, today), 0, 'after a reset today reads 0 although the rollup holds 5');
    assert.equal(longestOn(d, today), 2400, 'the running sit counts');
    assert.equal(offOn(d, today), 300);
    assert.equal(breaksOn(d, '2026-1-2'), 2);
    assert.equal(longestOn(d, '2026-1-2'), 900);
    assert.equal(offOn(d, '2026-1-2'), 0);
    assert.equal(breaksOn(d, '2026-1-3'), 0);
    assert.equal(longestOn(d, '2026-1-9'), 0);
    d.hud = { elapsed: 0, longest: 1800 };
    assert.equal(longestOn(d, today), 1800);
    delete d.hud.breaks;
    assert.equal(breaksOn(d, today), 0);
  });

  await t.test('hours: missing lists, night seconds, peak hour ties', () => {
    assert.deepEqual(hoursOn(d, '2026-1-1'), []);
    assert.equal(peakHour(d, '2026-1-1'), -1);
    assert.equal(nightSecOn(d, '2026-1-1'), 0);
    const h = Array(24).fill(0);
    h[9] = 50; h[15] = 50; h[23] = 7; h[4] = 3; h[5] = 1000;
    d.usage = { _hours: { d: h, z: Array(24).fill(0) } };
    assert.equal(peakHour(d, 'd'), 5);
    h[5] = 0;
    assert.equal(peakHour(d, 'd'), 9, 'the earliest of equal hours');
    assert.equal(nightSecOn(d, 'd'), 10);
    assert.equal(peakHour(d, 'z'), -1);
  });

  await t.test('break events are a copy of the log', () => {
    assert.deepEqual(breakEvents(d), []);
    d.usage = { _breaks: [{ t: 1, dur: 120, sit: 600 }] };
    const list = breakEvents(d);
    list.push('x');
    assert.equal(d.usage._breaks.length, 1);
    d.usage = { _breaks: {} };
    assert.deepEqual(breakEvents(d), []);
  });

  await t.test('active days: usage above zero, then rollups with breaks not yet listed', () => {
    d.usage = {
      '2026-7-1': { 'a.exe': 10 }, '2026-7-2': { 'a.exe': 0 }, '2026-7-3': { _x: 5 },
      _stats: { '2026-7-1': { b: 1 }, '2026-7-2': { b: 2 }, '2026-7-4': { b: 0, off: 9 }, '2026-6-30': { b: 1 } },
    };
    assert.deepEqual(activeDayKeys(d), ['2026-7-1', '2026-7-2', '2026-6-30']);
  });
});

test('the kept pass over the history agrees with the readers and follows its inputs', async (t) => {
  const night = (n) => Array.from({ length: 24 }, (_, h) => (h === 0 ? n : h === 12 ? 99 : 0));
  // Hand-edited corners: a day that is not an object, negative and non-number seconds, a day with
  // only hidden time, a rollup before its day and one for a day with no entry, rollups out of order.
  const messy = () => ({
    '2026-7-3': { 'a.exe': 100, 'Slack.exe': 50, _x: 7 }, '2026-7-1': { 'a.exe': 10 }, '2026-7-2': 'broken',
    '2026-7-4': { 'a.exe': -20, 'b.exe': 5 }, '2026-7-5': { 'slack.exe': 30 }, '2026-7-6': { 'a.exe': 'x' },
    'not-a-day': { 'a.exe': 9 },
    _hours: { '2026-7-3': night(40), '2026-7-6': night(8), '2026-6-1': night(3) },
    _stats: { '2026-7-4': { b: 1, off: 4 }, '2026-6-1': { b: 2, off: 6 }, '2026-7-3': { b: 0, off: 1 }, '2026-7-5': { b: 3 } },
  });
  const expect = (dd) => {
    const keys = activeDayKeys(dd).filter((dk) => !Number.isNaN(dayNumber(dk)))
      .sort((a, b) => dayNumber(a) - dayNumber(b));
    const all = daysForSpan({ ...dd, span: 3 });
    return {
      active: keys.map((dk) => [dk, dayTotalSec(dd, dk), nightSecOn(dd, dk)]),
      nightAll: all.reduce((n, dk) => n + nightSecOn(dd, dk), 0),
      offAll: all.reduce((n, dk) => n + offOn(dd, dk), 0),
      apps: [...aggregate(dd, all).apps.map((a) => [a.exe, a.sec])],
    };
  };
  const got = (dd) => {
    const index = historyIndex(dd);
    const agg = aggregate(dd, index.days, index.apps());
    return {
      active: index.active.map((a) => [a.dk, a.sec, a.night]),
      nightAll: index.nightAll, offAll: index.offAll, apps: agg.apps.map((a) => [a.exe, a.sec]),
    };
  };
  await t.test('the same figures as the readers, hidden applications or not', () => {
    const dd = fixture({ usage: messy() });
    assert.deepEqual(got(dd), expect(dd));
    dd.cfg.hideApps = { 'slack.exe': true };
    assert.deepEqual(got(dd), expect(dd));
    assert.deepEqual(historyIndex(dd).active.map((a) => a.dk), ['2026-6-1', '2026-7-1', '2026-7-3', '2026-7-4', '2026-7-5']);
  });
  await t.test('a new document, or a hidden set edited in place, is read afresh', () => {
    const dd = fixture({ usage: { '2026-7-1': { 'a.exe': 10, 'b.exe': 5 } } });
    assert.deepEqual(historyIndex(dd).active.map((a) => a.sec), [15]);
    dd.cfg.hideApps = {};
    dd.cfg.hideApps['b.exe'] = true;
    assert.deepEqual(historyIndex(dd).active.map((a) => a.sec), [10]);
    dd.cfg.hideApps['b.exe'] = false;
    assert.deepEqual(historyIndex(dd).active.map((a) => a.sec), [15]);
    dd.usage = { '2026-7-1': { 'a.exe': 1 }, '2026-7-2': { 'a.exe': 2 } };
    assert.deepEqual(historyIndex(dd).active.map((a) => a.sec), [1, 2]);
  });
});

test('logical hours and axis ticks', () => {
  d = fixture();
  assert.deepEqual(logicalHours(d.dayStart), [...Array(20).keys()].map((i) => i + 4).concat([0, 1, 2, 3]));
  assert.equal(axisTicks(logicalHours(d.dayStart)), '<span>4a</span><span>9a</span><span>1p</span><span>6p</span><span>10p</span><span>3a</span>');
  d.dayStart = 0;
  assert.equal(axisTicks(logicalHours(d.dayStart)), '<span>12a</span><span>5a</span><span>9a</span><span>2p</span><span>6p</span><span>11p</span>');
});

test('today follows the instant and the rollover hour of each question', () => {
  const at = (h) => new Date(2026, 6, 6, h, 30).getTime();
  const cases = [[at(3), 4, '2026-7-5'], [at(3), 0, '2026-7-6'], [at(5), 4, '2026-7-6'], [at(3), 4, '2026-7-5']];
  for (const [now, dayStart, key] of cases) {
    const q = fixture({ now, dayStart });
    assert.equal(todayKey(q), key);
    assert.equal(isToday(q, key), true);
  }
});
