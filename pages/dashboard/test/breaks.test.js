import '../testkit/tz.js';
import test, { mock } from 'node:test';
import assert from 'node:assert/strict';
import { breaksModel, breaksView, breakWhen, milestones, renderBreaks, tierOf } from '../src/breaks.js';
import { frameView, setTab } from '../src/frame.js';
import { state } from '../src/state.js';
import { windowsOf } from '../src/weeks.js';
import { addDay, fixture, NOW, pageWith } from '../testkit/history.js';

const $ = (id) => document.getElementById(id);
const at = (...parts) => new Date(...parts).getTime();
const brk = (t, dur, sit = 600) => ({ t, dur, sit });
const badge = (m, name) => m.badges.find((b) => b.name === name);

test('break tiers and the big escape', () => {
  const cases = [
    [7200, 'Long escape', '#9aa0ab', true],
    [7199, 'Extended break', '#4a90d9', false],
    [3600, 'Extended break', '#4a90d9', false],
    [3599, 'Proper break', '#e0a53a', false],
    [1800, 'Proper break', '#e0a53a', false],
    [1799, 'Quick break', '#7f858f', false],
    [0, 'Quick break', '#7f858f', false],
  ];
  for (const [sec, name, col, big] of cases) {
    assert.deepEqual([tierOf(sec).name, tierOf(sec).col], [name, col], `${sec} s`);
    const m = breaksModel(fixture({ usage: { _breaks: [brk(at(2026, 6, 7, 14, 0), sec)] } }));
    assert.equal(badge(m, 'Big escape').on, big, `${sec} s`);
  }
  const locked = breaksModel(fixture({ usage: { _breaks: [brk(at(2026, 6, 7, 14, 0), 5400)] } }));
  assert.equal(badge(locked, 'Big escape').text, 'Take a break over 2 hours — best 1h 30m');
});

test('streak badge by the best streak', () => {
  const cases = [
    [undefined, '3-day streak', false, 'Hit your break goal 3 days running'],
    [2, '3-day streak', false, 'Hit your break goal 3 days running'],
    [3, '3-day streak', true, 'Hit your goal 3 days running'],
    [5, '3-day streak', true, 'Hit your goal 3 days running'],
    [7, '7-day streak', true, 'Hit your goal 7 days running'],
    [29, '14-day streak', true, 'Hit your goal 14 days running'],
    [30, '30-day streak', true, 'Hit your goal 30 days running'],
    [45, '30-day streak', true, 'Hit your goal 30 days running'],
  ];
  for (const [best, name, on, text] of cases) {
    const [star] = milestones(fixture({ life: { bestStreak: best } }), [], 0);
    assert.deepEqual([star.icon, star.name, star.on, star.text], ['★', name, on, text], `best ${best}`);
  }
});

test('early riser looks at every logged start, stand-ups included', () => {
  const cases = [
    ['a stand-up at 08:59', [brk(at(2026, 6, 3, 8, 59), 0)], true],
    ['a long break from 09:00', [brk(at(2026, 6, 3, 9, 0), 4000)], false],
    ['one of several, past midnight', [brk(at(2026, 6, 3, 15, 0), 300), brk(at(2026, 6, 4, 1, 30), 200)], true],
    ['an entry without a start', [{ dur: 200 }], false],
  ];
  for (const [what, log, on] of cases) {
    const b = milestones(fixture(), log, 0)[2];
    assert.deepEqual([b.name, b.on, b.text], ['Early riser', on, on ? 'Took a break before 9am' : 'Take a break before 9am'], what);
  }
});

test('streak and best wording', () => {
  const cases = [
    [{ currentStreak: 1, bestStreak: 1 }, '1 day', 'best · 1 days'],
    [{ currentStreak: 0, bestStreak: 4 }, '0 days', 'best · 4 days'],
    [{}, '0 days', 'best · 0 days'],
    [{ currentStreak: 12, bestStreak: 12 }, '12 days', 'best · 12 days'],
  ];
  for (const [life, streak, note] of cases) {
    const m = breaksModel(fixture({ life }));
    assert.deepEqual([m.streak, m.streakNote], [streak, note]);
  }
});

test('the longest escape names the moment of the break it reports', async (t) => {
  const when = at(2026, 5, 23, 15, 5); // Tuesday 23 June, 3:05 PM
  await t.test('the moment is the short weekday and the time, in the user\'s locale', () => {
    const english = new Intl.DateTimeFormat().resolvedOptions().locale.startsWith('en');
    if (english) assert.equal(breakWhen(when), 'Tue · 3:05 PM');
    else assert.match(breakWhen(when), /^[^·]+ · [^·]*3[^·]*05[^·]*$/);
    assert.equal(breakWhen(undefined), '');
  });
  const log = [brk(at(2026, 6, 6, 10, 0), 900), brk(when, 7300), brk(at(2026, 6, 7, 10, 0), 1200)];
  const cases = [
    ['the record is in the log', { longestBreakSec: 7300 }, '2h 1m', breakWhen(when)],
    ['no lifetime record yet: the log\'s longest', {}, '2h 1m', breakWhen(when)],
    ['the record was dropped from the log: the longest logged break\'s moment', { longestBreakSec: 9000 }, '2h 30m', breakWhen(when)],
    ['an empty log', { longestBreakSec: 9000 }, '2h 30m', 'all-time best', []],
  ];
  for (const [what, life, text, note, logged = log] of cases) {
    await t.test(what, () => {
      const m = breaksModel(fixture({ usage: { _breaks: logged }, life }));
      assert.deepEqual([m.escape.text, m.escape.note], [text, note]);
    });
  }
});

test('notes against the week before', () => {
  const { days7, prev7 } = windowsOf(fixture());
  const cases = [
    [{ now: 600, before: 0 }, 'Your first week of reclaimed time.', { now: 2, before: 0 }, 'keep it going'],
    [{ now: 3600, before: 600 }, 'Up 50m vs last week.', { now: 5, before: 3 }, '2 more than last wk'],
    [{ now: 600, before: 600 }, 'Up 0m vs last week.', { now: 3, before: 3 }, '0 more than last wk'],
    [{ now: 0, before: 4200 }, 'Down 1h 10m vs last week.', { now: 1, before: 4 }, '3 fewer than last wk'],
  ];
  for (const [off, reclaimNote, b, breaksNote] of cases) {
    const usage = {};
    addDay(usage, days7[1], { off: off.now, b: b.now });
    addDay(usage, prev7[1], { off: off.before, b: b.before });
    const m = breaksModel(fixture({ usage }));
    assert.equal(m.reclaim, off.now);
    assert.deepEqual([m.reclaimNote, m.brk7, m.weekBreaksNote], [reclaimNote, b.now, breaksNote]);
  }
});

test('each day counts its own breaks; today comes from the live state', () => {
  const usage = {};
  addDay(usage, '2026-7-6', { b: 1 });
  addDay(usage, '2026-7-7', { b: 3 });
  // Today's stored rollup trails the pill; the live count is what today shows.
  addDay(usage, '2026-7-8', { b: 9 });
  const m = breaksModel(fixture({ usage, hud: { elapsed: 0, breaks: 2, longest: 0, hadBreak: true } }));
  assert.deepEqual(m.bars.vals, [0, 0, 0, 0, 1, 3, 2]);
  assert.deepEqual(m.bars.labels, ['T', 'F', 'S', 'S', 'M', 'T', 'W']);
  assert.equal(m.bars.hi, 6);
  assert.equal(m.brk7, 6);
  assert.equal(m.daysHit, 1);
});

test('streak calendar: fourteen days, today marked as today even when it met the goal', () => {
  const usage = {};
  addDay(usage, '2026-7-1', { b: 3 });
  addDay(usage, '2026-7-2', { b: 2 });
  addDay(usage, '2026-6-25', { b: 5 });
  const m = breaksModel(fixture({ usage, hud: { elapsed: 0, breaks: 4, longest: 0, hadBreak: true } }));
  assert.equal(m.cal.length, 14);
  assert.deepEqual(m.cal.map((c) => c.day), [25, 26, 27, 28, 29, 30, 1, 2, 3, 4, 5, 6, 7, 8]);
  assert.deepEqual(m.cal.filter((c) => c.cls).map((c) => [c.day, c.cls]), [[25, 'hit'], [1, 'hit'], [8, 'today']]);
  assert.deepEqual(m.calHead, ['T', 'F', 'S', 'S', 'M', 'T', 'W']);
  // A goal of 2 makes 2 July a hit; a goal of 0 counts as 3.
  const two = breaksModel(fixture({ usage, cfg: { ...fixture().cfg, goal: 2 } }));
  assert.deepEqual(two.cal.filter((c) => c.cls === 'hit').map((c) => c.day), [25, 1, 2]);
  assert.equal(two.goalLeg, '2+ breaks / day');
  assert.equal(breaksModel(fixture({ usage, cfg: { ...fixture().cfg, goal: 0 } })).goalLeg, '3+ breaks / day');
});

test('the Breaks panel on the page', async (t) => {
  t.beforeEach(() => {
    pageWith(mock, frameView, breaksView);
  });
  t.afterEach(() => mock.timers.reset());

  await t.test('an empty break log', () => {
    renderBreaks();
    assert.equal($('brEscapes').textContent, 'Your longest breaks show up here as you take them.');
    assert.equal($('brLongest').textContent, '0m');
    assert.equal($('brLongestNote').textContent, 'all-time best');
    assert.equal($('brBadgeTag').textContent, '0 of 4 unlocked');
    const early = [...$('brBadges').children][2];
    assert.ok(early.classList.contains('lock'));
    assert.equal(early.textContent, '☀Early riserTake a break before 9am');
    assert.equal($('brBadges').lastElementChild.textContent, '∞Century100 breaks all-time · 0 so far');
    assert.equal($('brReclaimNote').textContent, 'Your first week of reclaimed time.');
    assert.equal($('brWeekBreaksNote').textContent, 'keep it going');
    assert.equal($('brGauge').querySelector('.mt-gv').textContent, '0/7');
    assert.equal($('brBreakBars').querySelectorAll('.mt-bb').length, 7);
  });

  await t.test('the five longest escapes, the record first; odd stored values draw as text', () => {
    const log = [600, 8000, 40, 3600, 1900, 0, 1900].map((dur, i) => brk(at(2026, 6, 1 + i, 7 + i, 5), dur));
    log.push(null, {}, { t: '<img src=x>', dur: 300 });
    state.usage = { _breaks: log };
    state.life = { longestBreakSec: 8000, breaks: '<b>100</b>', currentStreak: 1, bestStreak: 3 };
    renderBreaks();
    const rows = [...$('brEscapes').querySelectorAll('.mt-ar')];
    assert.deepEqual(rows.map((r) => [r.querySelector('.mt-ai').textContent, r.querySelector('.mt-an').textContent,
      r.querySelector('.mt-avv').textContent]),
    [['L', 'Long escape', '2h 13m'], ['E', 'Extended break', '1h 0m'], ['P', 'Proper break', '31m'],
      ['P', 'Proper break', '31m'], ['Q', 'Quick break', '10m']]);
    // Equal lengths keep their logged order: 11:05 on 5 July before 13:05 on 7 July.
    assert.deepEqual(rows.slice(2, 4).map((r) => r.querySelector('.mt-ac').textContent),
      [breakWhen(log[4].t), breakWhen(log[6].t)]);
    assert.match(rows[2].querySelector('.mt-ac').textContent, /11:05/);
    assert.equal(rows[0].querySelector('.mt-avd').textContent, 'record');
    assert.equal(rows[1].querySelector('.mt-avd'), null);
    assert.equal($('brLongestNote').textContent, breakWhen(log[1].t));
    assert.equal($('brStreak').textContent, '1 day');
    assert.equal($('brBadgeTag').textContent, '3 of 4 unlocked');
    assert.equal($('brBadges').lastElementChild.textContent, '∞Century100 breaks all-time · 0 so far');
    assert.equal(document.querySelector('[data-panel="breaks"] img, [data-panel="breaks"] b'), null);
  });

  await t.test('opening the tab sweeps the goal ring and grows the bars to their final state', () => {
    state.usage = addDay({}, '2026-7-7', { b: 3 });
    renderBreaks();
    setTab('breaks');
    const ring = $('brGauge').querySelector('.mt-gring');
    assert.equal(ring.style.strokeDashoffset, ring.getAttribute('stroke-dasharray'));
    mock.timers.tick(30);
    assert.equal(ring.style.strokeDashoffset, ring.getAttribute('stroke-dashoffset'));
    assert.ok([...$('brBreakBars').querySelectorAll('.mt-bb')].every((b) => b.style.transform === 'scaleY(1)'));
    mock.timers.tick(1100);
    assert.equal($('brGauge').querySelector('.mt-gv').textContent, '1/7');
  });

  await t.test('without its gauge host the tab is skipped', () => {
    $('brGauge').remove();
    state.life = { currentStreak: 4 };
    renderBreaks();
    assert.equal($('brStreak').textContent, '0 days');
  });
});
