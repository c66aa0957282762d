import '../testkit/tz.js';
import test, { mock } from 'node:test';
import assert from 'node:assert/strict';
import { change, habitsModel, habitsView, renderHabits, trendModel, trendRow, weekModel } from '../src/habits.js';
import { frameView, setTab } from '../src/frame.js';
import { state } from '../src/state.js';
import { windowsOf } from '../src/weeks.js';
import { addDay, fixture, NOW, pageWith } from '../testkit/history.js';

const H = 3600;
const $ = (id) => document.getElementById(id);
const text = (html) => html.replace(/<[^>]+>/g, '');

// The worked example: screen on two of the last seven days (3 h and 7 h), four breaks (two in a
// rollup, two live today), two nights with late screen time, goal 3.
function workedExample() {
  const usage = {};
  addDay(usage, '2026-7-6', { sec: 3 * H, late: 600, b: 2 });
  addDay(usage, '2026-7-7', { sec: 7 * H, late: 60 });
  addDay(usage, '2026-7-5', { late: 59 });
  return fixture({ usage, hud: { elapsed: 0, breaks: 2, longest: 0, hadBreak: true } });
}

test('habit score', async (t) => {
  await t.test('the worked example scores 61 with its legend', () => {
    const { score } = habitsModel(workedExample());
    assert.equal(score.score, '61');
    assert.equal(score.note, 'Steady — room to improve.');
    assert.deepEqual(score.legend.map(([, label, value]) => [label, value]),
      [['Under limit', '1 / 2 days'], ['Break rhythm', 'every 2h 30m'], ['Wind-down', '5 / 7 nights']]);
    assert.deepEqual(score.rings.map(([col, f]) => [col, Number(f.toFixed(3))]),
      [['#e8724d', 0.5], ['#9aa0ab', 0.667], ['#6fb2ee', 0.714]]);
  });

  await t.test('a night with 59 late seconds is clean, 60 is not', () => {
    for (const [late, clean] of [[59, 7], [60, 6]]) {
      const d = fixture({ usage: addDay({}, '2026-7-4', { sec: H, late }) });
      assert.equal(habitsModel(d).score.cleanN, clean, `${late} s`);
    }
  });

  await t.test('no recorded day: a dash, the baseline note, divisions by one', () => {
    const m = habitsModel(fixture());
    assert.equal(m.score.score, '—');
    assert.equal(m.score.note, 'Building your baseline…');
    assert.equal(m.score.legend[0][2], '0 / 1 days');
    assert.equal(m.score.legend[1][2], '—');
    assert.equal(m.week.avg, 'across 1 active day · avg 0m / day');
    assert.deepEqual(m.week.points, [0, 0]);
  });

  await t.test('score notes at their thresholds', () => {
    // Seven healthy days, clean nights, the goal met every day: 100. Then fewer breaks.
    for (const [b, score, note] of [[3, '100', 'Strong week — keep it up.'], [0, '65', 'Steady — room to improve.']]) {
      const usage = {};
      for (const dk of windowsOf(fixture()).days7) addDay(usage, dk, { sec: H, b });
      const d = fixture({ usage, hud: { elapsed: 0, breaks: b, longest: 0, hadBreak: false } });
      assert.deepEqual([habitsModel(d).score.score, habitsModel(d).score.note], [score, note]);
    }
    const usage = addDay({}, '2026-7-7', { sec: 8 * H, late: 900 });
    assert.equal(habitsModel(fixture({ usage })).score.note, "Let's build the habit.");
  });
});

test('since you installed', async (t) => {
  await t.test('older and newer halves: four days split two and two, five split two and three', () => {
    for (const [n, split] of [[4, [2, 2]], [5, [2, 3]]]) {
      const usage = {};
      for (let i = 0; i < n; i++) addDay(usage, `2026-6-${10 + i}`, { sec: H });
      const m = trendModel(fixture({ usage }));
      assert.deepEqual(m.split, split, `${n} days`);
      assert.equal(m.tag, `${n} days`);
    }
  });

  await t.test('fewer than four days: one row and the day count with its wording', () => {
    for (const [n, tag] of [[0, '0 days'], [1, '1 day'], [3, '3 days']]) {
      const usage = {};
      for (let i = 0; i < n; i++) addDay(usage, `2026-6-${10 + i}`, { sec: H });
      const m = trendModel(fixture({ usage }));
      assert.equal(m.tag, tag);
      assert.deepEqual(m.rows.map((r) => r.label), ['Keep going — trends appear after a few days of tracking.']);
    }
  });

  await t.test('days are ordered by date, not as text, and a day with breaks alone counts', () => {
    // As text 2025-10-1 sorts before 2025-9-29: the September days are the older half.
    const usage = {};
    addDay(usage, '2025-10-1', { sec: 2 * H, l: 1800 });
    addDay(usage, '2025-10-2', { b: 2 }); // no screen time, a rollup with breaks
    addDay(usage, '2025-9-29', { sec: 3 * H, l: 600 });
    addDay(usage, '2025-9-30', { sec: 3 * H, l: 600 });
    const m = trendModel(fixture({ usage }));
    assert.deepEqual(m.rows.map((r) => [r.label, r.value, r.delta, r.dir]), [
      ['Avg daily screen', '1h 0m', '67%', 'dn'],
      ['Late-night use', '0:00', '', ''],
      ['Longest session', '30:00', '200%', 'up'],
      ['Days under 6h', '2 / 2', '', ''],
    ]);
  });

  await t.test('trend chips: falling, rising, unchanged, from nothing', () => {
    const cases = [
      ['3 h to 2 h', 3 * H, 2 * H, { delta: '33%', dir: 'dn' }],
      ['2 h to 3 h', 2 * H, 3 * H, { delta: '50%', dir: 'up' }],
      ['unchanged', 2 * H, 2 * H, { delta: '', dir: '' }],
      ['older 0', 0, 2 * H, { delta: '', dir: '' }],
    ];
    for (const [what, o, v, want] of cases) assert.deepEqual(change(o, v), want, what);
    const usage = {};
    addDay(usage, '2026-6-1', { sec: 3 * H });
    addDay(usage, '2026-6-2', { sec: 3 * H });
    addDay(usage, '2026-6-3', { sec: 2 * H });
    addDay(usage, '2026-6-4', { sec: 2 * H });
    const row = trendModel(fixture({ usage })).rows[0];
    assert.equal(row.value, '2h 0m');
    assert.equal(trendRow(row), '<div class="mt-tr"><div class="mt-trl">Avg daily screen</div>'
      + '<div class="mt-trr"><span class="mt-trv">2h 0m</span><span class="mt-trc dn">↓ 33%</span></div></div>');
    assert.match(trendRow({ label: 'x', value: '1', delta: '50%', dir: 'up' }), /class="mt-trc up">↑ 50%</);
    assert.doesNotMatch(trendRow({ label: 'x', value: '1', delta: '', dir: '' }), /mt-trc/);
  });
});

test('weekly screen time', async (t) => {
  const { days7, prev7 } = windowsOf(fixture());
  const weekWith = (now, before) => {
    const usage = {};
    if (now) addDay(usage, days7[2], { sec: now });
    if (before) addDay(usage, prev7[2], { sec: before });
    return weekModel(fixture({ usage }), days7, prev7);
  };
  await t.test('the delta against the week before', () => {
    assert.equal(weekWith(2 * H, 0).delta, '');
    assert.equal(weekWith(2 * H, 2 * H).delta, '↓ 0m vs last wk');
    assert.equal(weekWith(2 * H, 3 * H).delta, '↓ 1h 0m vs last wk');
    assert.equal(weekWith(3 * H, 2 * H).delta, '↑ 1h 0m vs last wk');
  });
  await t.test('totals, the curve in minutes and the weekday letters', () => {
    const w = weekWith(2 * H, 0);
    assert.equal(w.total, '2h 0m');
    assert.deepEqual(w.points, [0, 0, 120, 0, 0, 0, 0]);
    assert.deepEqual(w.letters, ['T', 'F', 'S', 'S', 'M', 'T', 'W']);
  });
});

test('windows step by calendar date across daylight-saving changes', () => {
  const cases = [
    // The night the clocks go forward (29 March has 23 hours).
    [new Date(2026, 2, 30, 4, 30).getTime(), '2026-3-30', '2026-3-24', '2026-3-17'],
    // The night they go back (25 October has 25 hours); 03:30 still belongs to the 25th.
    [new Date(2026, 9, 26, 3, 30).getTime(), '2026-10-25', '2026-10-19', '2026-10-12'],
  ];
  for (const [now, today, first7, firstPrev] of cases) {
    const { days7, prev7, d30 } = windowsOf(fixture({ now }));
    assert.equal(days7.at(-1), today);
    assert.equal(days7[0], first7);
    assert.equal(prev7[0], firstPrev);
    assert.equal(new Set(d30).size, 30, 'no day twice');
  }
});

test('patterns over the last 30 days', () => {
  const usage = {};
  addDay(usage, '2026-7-7', { sec: 4 * H, late: 90, b: 2, l: 2400 }); // a Tuesday
  addDay(usage, '2026-6-30', { sec: 2 * H, b: 2 }); // a Tuesday
  addDay(usage, '2026-7-6', { sec: 2 * H }); // a Monday
  const rows = habitsModel(fixture({ usage })).patterns;
  assert.deepEqual(rows.map(([c, h]) => [c, text(h)]), [
    ['#e8724d', 'Heaviest day is Tuesday — averaging 3h 0m.'],
    ['#e0a53a', '1:30 of screen time after 11pm this week.'],
    ['#6fb2ee', 'Longest unbroken session: 40:00.'],
    ['#9aa0ab', 'You pause about every 2h 0m on average.'],
  ]);
  assert.match(rows[0][1], /<b>Tuesday<\/b>/);
  assert.deepEqual(habitsModel(fixture()).patterns.map(([, h]) => h), [
    'No screen time after 11pm this week — nice.',
    'No breaks logged yet — step away and the timer resets.',
  ]);
  // The lifetime record wins over the window's longest.
  const life = { longestSitSec: 5400 };
  assert.equal(text(habitsModel(fixture({ usage, life })).patterns[2][1]), 'Longest unbroken session: 1h 30m.');
});

test('the Habits panel on the page', async (t) => {
  t.beforeEach(() => {
    pageWith(mock, frameView, habitsView);
    const d = workedExample();
    Object.assign(state, { usage: d.usage, hud: d.hud });
  });
  t.afterEach(() => mock.timers.reset());

  await t.test('draws the worked example; the night gauge is replaced, its value kept', () => {
    renderHabits();
    renderHabits();
    assert.equal($('hbScore').textContent, '61');
    assert.equal($('hbScoreNote').textContent, 'Steady — room to improve.');
    assert.equal($('hbRingLeg').textContent, 'Under limit1 / 2 daysBreak rhythmevery 2h 30mWind-down5 / 7 nights');
    assert.equal($('hlRings').querySelectorAll('.mt-gring').length, 3);
    assert.equal($('hlNight').querySelectorAll('svg').length, 1);
    assert.equal($('hlNight').lastElementChild, $('hbNightVal'));
    assert.equal($('hbNightVal').textContent, '5/7');
    assert.equal($('hbNightText').textContent,
      'Clean nightsNo screen after 11pm on 5 of the last 7 nights.Late-night avg · 1:42 / night');
    assert.equal($('hbWeekTotal').getAttribute('data-sec'), String(10 * H));
    assert.equal($('hbWeekAvg').textContent, 'across 2 active days · avg 5h 0m / day');
    assert.equal($('hbWeekX').textContent, 'TFSSMTW');
    assert.equal($('hbSinceTag').textContent, '2 days');
    assert.equal($('hbPatterns').querySelectorAll('.mt-inr').length, 3); // no sit recorded: no longest line
  });

  await t.test('opening the tab sweeps the rings and ends in their final state', () => {
    renderHabits();
    setTab('health');
    const rings = [...$('hlRings').querySelectorAll('.mt-gring'), ...$('hlNight').querySelectorAll('.mt-gring')];
    assert.equal(rings.length, 4);
    assert.ok(rings.every((c) => c.style.strokeDashoffset === c.getAttribute('stroke-dasharray')), 'empty at the start');
    mock.timers.tick(30);
    for (const c of rings) assert.equal(c.style.strokeDashoffset, c.getAttribute('stroke-dashoffset'));
    mock.timers.tick(1100);
    assert.equal($('hbScore').textContent, '61');
    assert.equal($('hbNightVal').textContent, '5/7');
    assert.equal($('hbWeekTotal').textContent, '10h 0m');
  });

  await t.test('without its rings host the tab is skipped', () => {
    $('hlRings').remove();
    renderHabits();
    assert.equal($('hbScore').textContent, '—');
  });
});
