process.env.TZ = 'Europe/Berlin';
import test from 'node:test';
import assert from 'node:assert/strict';
// Set before the modules load: their formatters take the zone they are made in.
const { addDays, dayKeyAt } = await import('../../shared/daykey.js');
const {
  breakHoursOn, saBlur, saBlurPasses, saCompute, saDefaults, saDelta, saDisplayVals, saLimitLabel, saNowPos, saScale,
  saStep, saTension, saWeekDays,
} = await import('../src/graphs-model.js');
const { zeroHud } = await import('../src/state.js');
const { dashDefaults } = await import('../../shared/config-keys.js');

const at = (y, mo, day, h, mi = 0) => new Date(y, mo - 1, day, h, mi).getTime();
// Wednesday 15 July 2026, 14:30; the logical day starts at 04:00.
const NOW = at(2026, 7, 15, 14, 30);
const TODAY = '2026-7-15';

// Fourteen days of history: this week an hour of Chrome, half an hour of VS Code and ten minutes of
// Firefox (moved by an override into a category that does not exist) a day; the week before half an
// hour of Chrome a day; ten minutes of breaks every day; hourly detail and a two-hour break today.
function history() {
  const usage = { _hours: {}, _stats: {}, _breaks: [] };
  for (let n = 0; n < 14; n++) {
    const dk = addDays(TODAY, -n);
    usage[dk] = n < 7 ? { 'chrome.exe': 3600, 'code.exe': 1800, 'firefox.exe': 600 } : { 'chrome.exe': 1800 };
    usage._stats[dk] = { b: 3, l: 1200, off: 600 };
  }
  usage._hours[TODAY] = Object.assign(new Array(24).fill(0), { 9: 1800, 10: 3600 });
  usage._hours[addDays(TODAY, -1)] = Object.assign(new Array(24).fill(0), { 9: 600 });
  usage._breaks.push({ t: at(2026, 7, 15, 9, 30), dur: 7200, sit: 3000 });
  return usage;
}

const fixture = (over = {}) => ({
  usage: history(), cfg: { ...dashDefaults(), catOverride: { 'firefox.exe': 'Work' } }, hud: zeroHud(),
  dayStart: 4, span: 0, now: NOW, ...over,
});
const view = (over = {}) => ({ ...saDefaults(), shape: 'rate', ...over });
const names = (m) => m.series.map((s) => s.name);

test('the chart model of every view, metric and granularity', () => {
  const d = fixture();
  const cases = [
    // view, metric, gran, series, N, sub, label, total, delta
    ['goal', 'screen', 'day', ['Screen time'], 7, 'this week · daily screen vs your limit', 'days under your 7h limit',
      '7 / 7', ['avg 1h 40m/day', 'dn']],
    ['goal', 'breaks', 'week', ['Screen time'], 4, 'last 4 weeks · weekly screen vs your limit',
      'weeks under your 49h/wk limit', '4 / 4', ['avg 3h 48m/wk', 'dn']],
    ['historical', 'screen', 'week', ['This week', 'Last week', '2 weeks ago'], 7, 'week over week · last 3 weeks',
      'this week', '11h 40m', ['↑ 233% vs last week', 'up']],
    ['historical', 'breaks', 'week', ['This week', 'Last week', '2 weeks ago'], 7,
      'break time · week over week · last 3 weeks', 'breaks this week', '1h 10m', ['↓ 0% vs last week', 'dn']],
    ['historical', 'screen', 'day', ['Today', 'Yesterday', '2 days ago', '3 days ago', '4 days ago', '5 days ago'], 24,
      'day over day · last 6 days', 'today', '1h 30m', ['↑ 800% vs yesterday', 'up']],
    ['historical', 'breaks', 'day', ['Today', 'Yesterday', '2 days ago', '3 days ago', '4 days ago', '5 days ago'], 24,
      'break time · day over day · last 6 days', 'breaks today', '2h 0m', ['first day tracked', 'dn']],
    ['categories', 'screen', 'day', ['Browser', 'Other'], 7, 'this week · by category', 'total this week', '11h 40m',
      ['↑ 233% vs last week', 'up']],
    ['categories', 'screen', 'week', ['Browser', 'Other'], 4, 'last 4 weeks · by category', 'total this week', '11h 40m',
      ['↑ 233% vs last week', 'up']],
    ['categories', 'breaks', 'day', ['Break time'], 7, 'this week · break time', 'break time this week', '1h 10m',
      ['↓ 0% vs last week', 'dn']],
    ['categories', 'breaks', 'week', ['Break time'], 4, 'last 4 weeks · break time', 'break time this week', '1h 10m',
      ['↓ 0% vs last week', 'dn']],
  ];
  for (const [v, metric, gran, series, N, sub, label, total, [txt, cls]] of cases) {
    const what = `${v} ${metric} ${gran}`;
    const m = saCompute(d, view({ view: v, metric, gran }));
    assert.deepEqual(names(m), series, what);
    assert.equal(m.N, N, what);
    for (const s of m.series) assert.equal(s.data.length, N, what);
    assert.deepEqual([m.sub, m.metricLabel, m.total, m.delta], [sub, label, total, { txt, cls }], what);
    const cum = saCompute(d, view({ view: v, metric, gran, shape: 'cumulative' }));
    assert.equal(cum.sub, `${sub} · cumulative`, what);
    assert.deepEqual([cum.metricLabel, cum.total, cum.delta], [label, total, { txt, cls }], `${what} cumulative`);
    for (const [i, s] of cum.series.entries()) {
      let t = 0;
      assert.deepEqual(s.data, m.series[i].data.map((x) => (t += x)), `${what} running sums`);
    }
  }
});

test('points and axes', async (t) => {
  const d = fixture();
  await t.test('an override outside the four categories counts as Other, in the series and the week total', () => {
    const m = saCompute(d, view({ view: 'categories' }));
    assert.deepEqual(m.series.map((s) => s.data), [[60, 60, 60, 60, 60, 60, 60], [40, 40, 40, 40, 40, 40, 40]]);
    const week = saCompute(d, view({ view: 'categories', gran: 'week' }));
    assert.deepEqual(week.series.map((s) => s.data), [[0, 0, 210, 420], [0, 0, 0, 280]]);
    assert.deepEqual(week.ticks, [[0, '3w'], [1, '2w'], [2, '1w'], [3, 'now']]);
    assert.deepEqual([0, 1, 2, 3].map(week.labelAt), ['3 weeks ago', '2 weeks ago', '1 week ago', 'This week']);
  });
  await t.test('a break of two hours is spread over the three clock hours it touches', () => {
    const m = saCompute(d, view({ metric: 'breaks' }));
    // Logical order from 4a: clock hours 9, 10 and 11 are points 5, 6 and 7.
    assert.deepEqual(m.series[0].data.slice(4, 9), [0, 30, 60, 30, 0]);
    // One running past the logical day's end belongs to the next day there.
    const late = fixture();
    late.usage._breaks = [{ t: at(2026, 7, 14, 3, 0), dur: 7200, sit: 0 }];
    assert.equal(breakHoursOn(late, '2026-7-13')[3], 3600);
    assert.equal(breakHoursOn(late, '2026-7-14')[4], 3600);
    assert.equal(breakHoursOn(late, '2026-7-13')[4], 0);
  });
  await t.test('hour axis, week letters and day labels', () => {
    const hours = saCompute(d, view());
    assert.deepEqual(hours.ticks, [[0, '4a'], [4, '8a'], [8, '12p'], [12, '4p'], [16, '8p'], [20, '12a'], [23, '3a']]);
    assert.equal(hours.labelAt(5), '9a');
    assert.deepEqual(hours.series[0].data.slice(5, 7), [30, 60]);
    const week = saCompute(d, view({ gran: 'week' }));
    assert.deepEqual(week.ticks.map((x) => x[1]), ['T', 'F', 'S', 'S', 'M', 'T', 'W']);
    assert.equal(week.labelAt(6), 'Wed');
    const goal = saCompute(d, view({ view: 'goal' }));
    assert.deepEqual(goal.ticks.map((x) => x[1]), ['T', 'F', 'S', 'S', 'M', 'T', 'W']);
    const dated = saCompute(fixture({ cfg: { ...dashDefaults(), dayFmt: 'date' } }), view({ view: 'goal' }));
    assert.deepEqual(dated.ticks.map((x) => x[1]), ['7/9', '7/10', '7/11', '7/12', '7/13', '7/14', '7/15']);
  });
  await t.test('the day-over-day legend by dayFmt', () => {
    const legend = (dayFmt) => names(saCompute(fixture({ cfg: { ...dashDefaults(), dayFmt } }), view()));
    const relative = ['Today', 'Yesterday', '2 days ago', '3 days ago', '4 days ago', '5 days ago'];
    assert.deepEqual(legend('letter'), relative);
    assert.deepEqual(legend(undefined), relative);
    assert.deepEqual(legend('date'), ['7/15', '7/14', '7/13', '7/12', '7/11', '7/10']);
    assert.deepEqual(legend('weekday'), ['Wed', 'Tue', 'Mon', 'Sun', 'Sat', 'Fri']);
  });
  await t.test('no category time: one flat Screen time line across the seven days', () => {
    const m = saCompute(fixture({ usage: {} }), view({ view: 'categories' }));
    assert.deepEqual(m.series.map((s) => [s.name, s.data]), [['Screen time', [0, 0, 0, 0, 0, 0, 0]]]);
    assert.equal(m.ticks.length, 7);
    assert.deepEqual(m.delta, { txt: 'first week tracked', cls: 'dn' });
  });
});

test('the Goal limit', async (t) => {
  await t.test('daily and weekly limits from goalMax, flat in the rate shape', () => {
    for (const [goalMax, daily, weekly] of [[420, '7h', '49h'], [450, '7.5h', '52.5h'], [undefined, '7h', '49h']]) {
      const cfg = { ...dashDefaults(), goalMax };
      const day = saCompute(fixture({ cfg }), view({ view: 'goal' }));
      assert.equal(day.metricLabel, `days under your ${daily} limit`);
      assert.equal(day.refLine.label, `Daily limit · ${daily}`);
      const week = saCompute(fixture({ cfg }), view({ view: 'goal', gran: 'week' }));
      assert.equal(week.refLine.label, `Weekly limit · ${weekly}`);
      assert.equal(week.refLine.v, (goalMax ?? 420) * 7);
    }
    assert.deepEqual([saLimitLabel(420), saLimitLabel(450), saLimitLabel(2940)], ['7h', '7.5h', '49h']);
  });
  await t.test('the cumulative shape climbs by the daily limit to seven times it', () => {
    const m = saCompute(fixture(), view({ view: 'goal', shape: 'cumulative' }));
    assert.deepEqual(m.refLine, { pts: [420, 840, 1260, 1680, 2100, 2520, 2940], v: 2940, label: 'Cumulative limit' });
  });
  await t.test('days over the limit', () => {
    const d = fixture();
    d.usage[TODAY] = { 'chrome.exe': 8 * 3600 };
    const m = saCompute(d, view({ view: 'goal' }));
    assert.equal(m.total, '6 / 7');
  });
});

test('the y scale', async (t) => {
  await t.test('steps and labels', () => {
    const cases = [
      [1, 15, ['0m', '15m']],
      [61, 30, ['0m', '30m', '60m', '90m']],
      [300, 60, ['0h', '1h', '2h', '3h', '4h', '5h']],
      [420, 120, ['0h', '2h', '4h', '6h', '8h']],
      [600, 120, ['0h', '2h', '4h', '6h', '8h', '10h']],
      [1500, 240, ['0h', '4h', '8h', '12h', '16h', '20h', '24h', '28h']],
      [2940, 480, ['0h', '8h', '16h', '24h', '32h', '40h', '48h', '56h']],
    ];
    for (const [max, step, labels] of cases) {
      assert.equal(saStep(max), step, `step for ${max}`);
      assert.deepEqual(saScale(max).yTicks.map((x) => x[1]), labels, `ticks for ${max}`);
    }
  });
  await t.test('a week or four of running totals keeps to about eight labels', () => {
    const heavy = fixture();
    for (let n = 0; n < 28; n++) heavy.usage[addDays(TODAY, -n)] = { 'chrome.exe': 10 * 3600, 'code.exe': 3 * 3600 };
    for (const v of [
      { view: 'goal', gran: 'day' }, { view: 'goal', gran: 'week' },
      { view: 'categories', gran: 'day' }, { view: 'categories', gran: 'week' }, { view: 'historical', gran: 'week' },
    ]) {
      const m = saCompute(heavy, view({ ...v, shape: 'cumulative' }));
      assert.ok(m.yTicks.length <= 8, `${v.view} ${v.gran}: ${m.yTicks.length} labels`);
      assert.ok(m.yMax >= Math.max(...m.series.flatMap((s) => s.data), m.refLine?.v ?? 0), `${v.view} ${v.gran} fits`);
    }
    assert.deepEqual(saCompute(heavy, view({ view: 'goal', shape: 'cumulative' })).yTicks.map((x) => x[1]),
      ['0h', '24h', '48h', '72h', '96h']);
  });
  await t.test('hidden series leave the scale; it rests on the limit line, else on 1', () => {
    const goal = saCompute(fixture(), view({ view: 'goal', hidden: { 'Screen time': true } }));
    assert.deepEqual(goal.yTicks.map((x) => x[1]), ['0h', '2h', '4h', '6h', '8h']);
    const all = Object.fromEntries(['Today', 'Yesterday', '2 days ago', '3 days ago', '4 days ago', '5 days ago'].map((n) => [n, true]));
    assert.deepEqual(saCompute(fixture(), view({ hidden: all })).yTicks.map((x) => x[1]), ['0m', '15m']);
  });
  await t.test('the Categories headline follows the hidden categories; the others stay on series 0 and 1', () => {
    const m = saCompute(fixture(), view({ view: 'categories', hidden: { Other: true } }));
    assert.deepEqual([m.total, m.delta.txt], ['7h 0m', '↑ 100% vs last week']);
    const h = saCompute(fixture(), view({ gran: 'week', hidden: { 'This week': true } }));
    assert.equal(h.total, '11h 40m');
  });
});

test('saDelta', () => {
  const cases = [
    [10, 0.5, 'first week tracked', 'dn'],
    [0, 0, 'first week tracked', 'dn'],
    [50, 100, '↓ 50% vs last week', 'dn'],
    [100, 100, '↓ 0% vs last week', 'dn'],
    [150, 100, '↑ 50% vs last week', 'up'],
  ];
  for (const [cur, prev, txt, cls] of cases) assert.deepEqual(saDelta(cur, prev, 'vs last week', 'week'), { txt, cls });
});

test('smoothness', () => {
  assert.deepEqual([saBlurPasses(1, 24), saBlurPasses(0.5, 24), saBlurPasses(0.6, 24), saBlurPasses(1, 100)], [72, 0, 0, 150]);
  assert.deepEqual([saTension(0), saTension(0.25), saTension(0.5), saTension(1)], [0, 0.5, 1, 1]);
  const spike = [0, 0, 8, 0, 0];
  assert.deepEqual(saBlur(spike, 1), [0, 2, 4, 2, 0]);
  assert.deepEqual(saBlur([4, 0], 1), [3, 1]);
  assert.equal(saDisplayVals(spike, 0.5), spike);
  const melted = saDisplayVals(new Array(24).fill(0).map((_, i) => (i === 12 ? 60 : 0)), 1);
  assert.ok(Math.max(...melted) < 15 && melted.every((v) => v > 0), 'a spike melts into a wave');
  // The blur keeps the sum: end values stand in for their missing neighbours.
  assert.ok(Math.abs(melted.reduce((a, b) => a + b, 0) - 60) < 1e-9);
});

test('days across daylight-saving changes', async (t) => {
  // 30 March 2025 (23 hours) and 26 October 2025 (25 hours) in Berlin.
  for (const [what, now] of [['spring', at(2025, 3, 30, 4, 30)], ['autumn', at(2025, 10, 26, 3, 30)]]) {
    await t.test(what, () => {
      const d = fixture({ now, usage: {} });
      const today = dayKeyAt(now, 4);
      const week = saWeekDays(d, 0);
      assert.equal(week[6], today);
      assert.equal(new Set([...week, ...saWeekDays(d, 1), ...saWeekDays(d, 2)]).size, 21);
      for (let i = 1; i < 7; i++) assert.equal(addDays(week[i - 1], 1), week[i]);
      const m = saCompute(d, view({ view: 'goal' }));
      assert.equal(m.ticks.length, 7);
      assert.equal(new Set(m.labelAt ? m.ticks.map((x) => x[0]).map(m.labelAt) : []).size, 7);
    });
  }
  await t.test('the now position lies on the logical day the day key names', () => {
    // 04:30 on 30 March is still 29 March's logical day (the clock skipped 02:00 to 03:00).
    const now = at(2025, 3, 30, 4, 30);
    assert.equal(dayKeyAt(now, 4), '2025-3-29');
    assert.equal(saNowPos(now, 4), 23.5);
    const d = fixture({ now, usage: { _hours: { '2025-3-29': new Array(24).fill(600) } } });
    const m = saCompute(d, view());
    assert.equal(m.clipIdx, 23);
    assert.equal(m.series[0].data[10], 10);
    // An ordinary day: hours since the logical day began.
    assert.deepEqual([saNowPos(at(2026, 7, 15, 4, 30), 4), saNowPos(at(2026, 7, 15, 5, 0), 4), saNowPos(at(2026, 7, 16, 2, 15), 4)],
      [0.5, 1, 22.25]);
  });
});
