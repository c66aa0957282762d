import test from 'node:test';
import assert from 'node:assert/strict';
import { addDays } from '../../shared/daykey.js';
import { allTimeHealth, band, dayFactors, grade, healthCard, renderHealthScore, topPercent } from '../src/health-score.js';
import { overviewView } from '../src/overview.js';
import { resetState, zeroHud } from '../src/state.js';
import { dashDefaults } from '../../shared/config-keys.js';
import { mountPanels } from '../src/views.js';
import { loadPage } from '../testkit/page.js';
import { useViews } from '../testkit/views.js';

const NOW = new Date(2026, 6, 15, 14, 0, 0).getTime();
const TODAY = '2026-7-15';
const fixture = (over = {}) => ({ usage: {}, cfg: dashDefaults(), hud: zeroHud(), life: {}, dayStart: 4, span: 0, now: NOW, ...over });

// A past day of screen seconds, breaks, longest sit and seconds in the late hour 23.
function day(usage, dk, { screen, breaks = 0, sit = 0, night = 0 }) {
  usage[dk] = { 'code.exe': screen };
  (usage._stats ??= {})[dk] = { b: breaks, l: sit };
  const hours = Array(24).fill(0);
  hours[23] = night;
  (usage._hours ??= {})[dk] = hours;
  return usage;
}
const BAD = { screen: 10 * 3600, breaks: 0, sit: 3 * 3600, night: 3 * 3600 };
// n bad days in a row, the newest `end` days before today.
function badDays(n, end = 1) {
  const usage = {};
  for (let i = 0; i < n; i++) day(usage, addDays(TODAY, -(end + i)), BAD);
  return usage;
}
const round4 = (f) => Object.fromEntries(Object.entries(f).map(([k, v]) => [k, Math.round(v * 1e4) / 1e4]));

test('the worked examples', async (t) => {
  await t.test('one good-ish day: 975 with bars 98 96 98 99', () => {
    const d = fixture({ usage: day({}, '2026-7-12', { screen: 4 * 3600, breaks: 3, sit: 3600, night: 45 * 60 }) });
    assert.deepEqual(round4(dayFactors(d, '2026-7-12')), { load: 0.75, caden: 0.5769, sit: 0.8, eve: 0.9 });
    assert.deepEqual(allTimeHealth(d), { score: 975, nDays: 1, facts: [98, 96, 98, 99] });
    const card = healthCard(d);
    assert.equal(card.band, 'Excellent');
    assert.equal(card.of, 'OF 1000 · TOP 3%');
    assert.equal(card.delta, 'tracking live');
    assert.equal(card.deltaColor, 'var(--amber)', 'the week-ago score was 1000: the colour still tells');
  });
  await t.test('bad days erode slowly', () => {
    const cases = [[1, 900, 'Excellent'], [7, 478, 'Fair'], [30, 42, 'Needs work']];
    for (const [n, score, word] of cases) {
      const d = fixture({ usage: badDays(n) });
      assert.equal(allTimeHealth(d).score, score, `${n} bad days`);
      assert.equal(healthCard(d).band, word, `${n} bad days`);
    }
  });
  await t.test('half an hour with one break: the cadence divisor stays at 0.75 h', () => {
    const d = fixture({ usage: day({}, '2026-7-12', { screen: 1800, breaks: 1 }) });
    assert.equal(dayFactors(d, '2026-7-12').caden, 1);
  });
  await t.test('today moves with the live state', () => {
    const usage = { [TODAY]: { 'code.exe': 3600 } };
    const calm = fixture({ usage, hud: { ...zeroHud(), breaks: 2 } });
    const sitting = fixture({ usage, hud: { ...zeroHud(), breaks: 0, elapsed: 3 * 3600 } });
    assert.deepEqual(dayFactors(calm, TODAY), { load: 1, caden: 1, sit: 1, eve: 1 });
    assert.equal(dayFactors(sitting, TODAY).sit, 0);
    assert.equal(dayFactors(sitting, TODAY).caden, 0);
  });
  await t.test('a day dated in the future waits for its midnight', () => {
    const usage = badDays(1);
    day(usage, '2026-7-16', BAD);
    assert.deepEqual(allTimeHealth(fixture({ usage })), { score: 900, nDays: 1, facts: [90, 90, 90, 90] });
    const tomorrow = new Date(2026, 6, 16, 0, 0, 0).getTime();
    assert.equal(allTimeHealth(fixture({ usage }), tomorrow).nDays, 2);
  });
  await t.test('no history: a perfect score', () => {
    const card = healthCard(fixture({ usage: { _stats: { x: { b: 2 } }, 'not-a-day': { 'a.exe': 50 } } }));
    assert.deepEqual([card.score, card.band, card.of, card.delta, card.deltaColor],
      [1000, 'Excellent', 'OF 1000 · TOP 1%', 'tracking live', 'var(--mint2)']);
    assert.deepEqual(card.bars.map((b) => [b.name, b.p]), [['Screen load', 100], ['Break cadence', 100], ['Sitting', 100], ['Evening', 100]]);
  });
});

test('the week\'s change', () => {
  const cases = [
    ['bad days this week only', badDays(4, 1), '▼ 344 this week', 'var(--amber)'],
    ['nothing new since a week ago', badDays(2, 10), '▲ 0 this week', 'var(--mint2)'],
  ];
  for (const [what, usage, delta, color] of cases) {
    const card = healthCard(fixture({ usage }));
    assert.equal(card.delta, delta, what);
    assert.equal(card.deltaColor, color, what);
  }
  // A good day after bad ones heals the score.
  const usage = badDays(8, 8);
  day(usage, addDays(TODAY, -1), { screen: 3600, breaks: 2 });
  assert.match(healthCard(fixture({ usage })).delta, /^▲ \d+ this week$/);
});

test('bands, top percentage and bar grades', () => {
  for (const [score, word] of [[880, 'Excellent'], [879, 'Very Good'], [760, 'Very Good'], [620, 'Good'], [619, 'Fair'], [460, 'Fair'], [459, 'Needs work'], [0, 'Needs work']]) {
    assert.equal(band(score), word, String(score));
  }
  for (const [score, top] of [[1000, 1], [995, 1], [990, 1], [975, 3], [905, 10], [425, 58], [435, 57], [935, 7], [906, 9], [500, 50], [0, 99]]) assert.equal(topPercent(score), top, String(score));
  for (const [p, text] of [[100, 'var(--mint2)'], [70, 'var(--mint2)'], [69, 'var(--amber)'], [45, 'var(--amber)'], [44, 'var(--coral)'], [0, 'var(--coral)']]) {
    assert.equal(grade(p).text, text, String(p));
  }
});

test('the card', () => {
  resetState();
  loadPage();
  useViews(overviewView);
  mountPanels(document);
  const $ = (id) => document.getElementById(id);
  renderHealthScore(fixture({ usage: badDays(30) }));
  assert.equal($('shScore').textContent, '42');
  assert.equal($('shBand').textContent, 'Needs work');
  assert.equal($('shOf').textContent, 'OF 1000 · TOP 96%');
  assert.match($('shDelta').textContent, /^▼ \d+ this week$/);
  assert.equal($('shDelta').style.color, 'var(--amber)');
  const cols = [...document.querySelectorAll('#shBars .sh-bcol')];
  assert.deepEqual(cols.map((c) => [c.querySelector('.sh-bval').textContent, c.querySelector('.sh-bname').textContent]),
    [['4%', 'Screen load'], ['4%', 'Break cadence'], ['4%', 'Sitting'], ['4%', 'Evening']]);
  assert.equal(cols[0].querySelector('.sh-bfill').style.height, '4%');
  const fill = cols[0].querySelector('.sh-bfill');
  renderHealthScore(fixture());
  assert.equal(document.querySelector('#shBars .sh-bfill'), fill, 'redrawn in place so the height glides');
  assert.equal(fill.style.height, '100%');
  assert.equal($('shDelta').textContent, 'tracking live');
});

test('a kept history still reads today live, and a day that becomes today', () => {
  const usage = day(badDays(3), TODAY, { screen: 3600 });
  const d = fixture({ usage, hud: { ...zeroHud(), breaks: 0, longest: 4 * 3600 } });
  const tired = allTimeHealth(d);
  const rested = allTimeHealth({ ...d, hud: { ...zeroHud(), breaks: 6, longest: 600 } });
  assert.ok(rested.facts[1] > tired.facts[1] && rested.facts[2] > tired.facts[2], `${tired.facts} then ${rested.facts}`);
  // The same document a day later: yesterday's live figures give way to its rollup.
  const tomorrow = { ...d, now: NOW + 24 * 3600000, hud: zeroHud() };
  const fresh = { ...tomorrow, usage: structuredClone(usage) };
  assert.deepEqual(allTimeHealth(tomorrow), allTimeHealth(fresh));
});
