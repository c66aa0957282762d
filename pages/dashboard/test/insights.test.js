import test from 'node:test';
import assert from 'node:assert/strict';
import { addDays, dayKeyAt } from '../../shared/daykey.js';
import {
  catTip, facts, heatAlpha, heatHTML, heatModel, heatTip, insightsModel, insightsView, metricsHTML, renderHeatmap,
  renderInsightsData, renderLifetime, splitModel, splitTip, tableHTML, tips, wireInsights,
} from '../src/insights.js';
import { resetState, zeroHud } from '../src/state.js';
import { dashDefaults } from '../../shared/config-keys.js';
import { mountPanels } from '../src/views.js';
import { loadPage } from '../testkit/page.js';
import { useViews } from '../testkit/views.js';

const NOW = new Date(2026, 6, 15, 14, 0, 0).getTime(); // a Wednesday
const TODAY = '2026-7-15';
const fixture = (over = {}) => ({ usage: {}, cfg: dashDefaults(), hud: zeroHud(), life: {}, dayStart: 4, span: 0, now: NOW, ...over });
const $ = (id) => document.getElementById(id);
const text = (html) => {
  const el = document.createElement('div');
  el.innerHTML = html;
  return el.textContent;
};
const texts = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent);
const factTexts = (d) => facts(insightsModel(d)).map(([emoji, html]) => `${emoji} ${text(html)}`);

function page() {
  resetState();
  loadPage();
  useViews(insightsView);
  mountPanels(document);
}

test('the Day range with nothing yet', () => {
  page();
  const d = fixture();
  renderInsightsData(d);
  assert.deepEqual(texts('#stMetrics .mt-mv'), ['0', '0', '0:00', '0:00']);
  assert.deepEqual(texts('#stMetrics .mt-ml'), ['Apps used', 'Breaks', 'Longest sit', 'Average']);
  const empty = 'No screen activity yet today — start using your PC and it fills in.';
  assert.equal($('stCatV').textContent, empty);
  assert.equal($('stTable').textContent, empty);
  assert.deepEqual(texts('#stFacts .mt-inr'), ['🧩Touched 0 apps across 0 categories', '🌙No late-night screen time — nice', '📊About 0:00 so far today']);
  renderInsightsData(fixture({ span: 1 }));
  assert.equal($('stTable').textContent, 'No activity tracked for this range yet.');
});

test('the metric strip', async (t) => {
  const usage = {
    [TODAY]: { 'code.exe': 1800 },
    [addDays(TODAY, -2)]: { 'chrome.exe': 3600 },
    [addDays(TODAY, -5)]: { 'code.exe': 900 },
    [addDays(TODAY, -20)]: { 'steam.exe': 7200 },
    _stats: { [addDays(TODAY, -2)]: { b: 4, l: 2400, off: 600 }, [TODAY]: { b: 9, l: 9999 } },
  };
  const cells = (over) => {
    const el = document.createElement('div');
    el.innerHTML = metricsHTML(insightsModel(fixture({ usage, ...over })));
    return [...el.querySelectorAll('.mt-mv')].map((e) => e.textContent);
  };
  page();

  await t.test('the week averages over the days that have entries', () => {
    assert.deepEqual(cells({ span: 1, hud: { ...zeroHud(), breaks: 1, longest: 600, elapsed: 300 } }), ['2', '5', '40:00', '35:00']);
  });
  await t.test('the day counts today from the live state', () => {
    assert.deepEqual(cells({ span: 0, hud: { ...zeroHud(), breaks: 1, elapsed: 700 } }), ['1', '1', '11:40', '30:00']);
  });
  await t.test('all time takes breaks and the longest sit from the lifetime counters', () => {
    const life = { breaks: 321, longestSitSec: 5400, screenSec: 50000, offScreenSec: 10000 };
    assert.deepEqual(cells({ span: 3, life, usage: {} }), ['0', '321', '1h 30m', '0:00']);
    assert.deepEqual(cells({ span: 3, life, hud: { ...zeroHud(), elapsed: 6000 } }), ['3', '321', '1h 40m', '56:15']);
  });
});

test('the facts', async (t) => {
  await t.test('one app, one category, one break', () => {
    const d = fixture({
      usage: { [TODAY]: { 'code.exe': 5 * 3600 }, _hours: { [TODAY]: Object.assign(Array(24).fill(0), { 9: 100, 14: 300, 23: 200 }) } },
      hud: { ...zeroHud(), breaks: 1, longest: 1500 },
      life: { currentStreak: 4 },
    });
    assert.deepEqual(factTexts(d), [
      '🏆 Most time in VS Code — 5h 0m',
      '🎯 Busiest category: Other (5h 0m)',
      '🧩 Touched 1 app across 1 categories',
      '⚡ Most active around 2pm',
      '☕ 1 breaks — about one every 300 min',
      '🪑 Longest unbroken sit: 25:00',
      '🦉 3:20 of late-night screen time',
      '🔥 4-day tracking streak',
      "🎬 That's about 3 movies of screen time",
      '📊 About 5h 0m so far today',
    ]);
  });
  await t.test('reclaimed time, one movie, a streak of one', () => {
    const d = fixture({ span: 1, usage: { [TODAY]: { 'a.exe': 3 * 3600 }, _stats: { [addDays(TODAY, -1)]: { off: 900 } } }, life: { currentStreak: 1 } });
    const got = factTexts(d);
    assert.ok(got.includes('🌿 15:00 reclaimed away from screens'), got.join('\n'));
    assert.ok(got.includes("🎬 That's about 2 movies of screen time"), 'three hours round to two movies');
    assert.ok(!got.some((f) => f.startsWith('🔥')));
    assert.equal(got.at(-1), '📊 About 3h 0m a day on average');
  });
  await t.test('an override outside the four categories is named as it was written', () => {
    page();
    const d = fixture({ usage: { [TODAY]: { 'code.exe': 3600, 'chrome.exe': 60 } }, cfg: { ...dashDefaults(), catOverride: { 'code.exe': 'Work' } } });
    assert.ok(factTexts(d).includes('🎯 Busiest category: Work (1h 0m)'));
    renderInsightsData(d);
    assert.deepEqual(texts('#stCatV .mt-vbx'), ['Work', 'Browser']);
  });
  await t.test('names are text', () => {
    const got = facts(insightsModel(fixture({ usage: { [TODAY]: { '<img src=x onerror=alert(1)>.exe': 60 } } })));
    assert.ok(!got.some(([, html]) => html.includes('<img')));
    assert.equal(text(got[0][1]), 'Most time in <img src=x onerror=alert(1)> — 1:00');
  });
});

test('category bars and the application table', async (t) => {
  await t.test('bars by share of the largest, every second one alt', () => {
    page();
    renderInsightsData(fixture({ usage: { [TODAY]: { 'code.exe': 1000, 'chrome.exe': 500, 'steam.exe': 10 } } }));
    const bars = [...document.querySelectorAll('#stCatV .mt-vbb')];
    assert.deepEqual(bars.map((b) => [b.className, b.style.height]), [['mt-vbb', '100%'], ['mt-vbb alt', '50%'], ['mt-vbb', '6%']]);
    assert.deepEqual(texts('#stCatV .mt-vbx'), ['Other', 'Browser', 'Games']);
  });
  await t.test('rows carry the menu contract and escape every name', () => {
    const d = fixture({ usage: { [TODAY]: { '<b>x</b>.exe': 90061, 'chrome.exe': 3600 } }, cfg: { ...dashDefaults(), catOverride: { 'chrome.exe': 'Work"><i>' } } });
    const el = document.createElement('div');
    el.innerHTML = tableHTML(insightsModel(d).agg, {}, 0);
    const rows = [...el.querySelectorAll('.mt-trow')];
    assert.deepEqual(rows.map((r) => [r.dataset.exe, r.dataset.dur]), [['<b>x</b>.exe', '1d 1h 1m'], ['chrome.exe', '1h']]);
    assert.equal(el.querySelector('b'), null);
    assert.equal(el.querySelector('i'), null);
    assert.equal(rows[0].querySelector('.mt-tname').textContent, '<b>x</b>');
    assert.deepEqual(rows.map((r) => r.querySelector('.mt-tpct').textContent), ['96%', '4%']);
    assert.equal(rows[1].querySelector('.mt-tfill').style.width, '4%');
    // An override outside the four categories keeps its name and draws with Other's colours.
    const chip = rows[1].querySelector('.mt-tchip');
    assert.equal(chip.textContent, 'Work"><i>');
    assert.equal(rows[1].querySelector('.mt-tfill').style.background, 'rgb(224, 165, 58)');
    assert.equal(chip.getAttribute('style'), 'background:#f7ecd4;color:#a9791a');
  });
  await t.test('a redraw keeps the picture elements and draws the markup tableHTML gives', () => {
    page();
    const icons = { 'code.exe': 'data:image/png;base64,AAA', 'chrome.exe': 'data:image/png;base64,BBB' };
    const draw = (usage) => {
      const d = fixture({ usage: { ...usage, _icons: icons } });
      renderInsightsData(d);
      assert.equal($('stTable').innerHTML, tableHTML(insightsModel(d).agg, icons, 0));
      return Object.fromEntries([...document.querySelectorAll('#stTable .mt-trow')]
        .map((r) => [r.dataset.exe, r.querySelector('img')]));
    };
    const first = draw({ [TODAY]: { 'code.exe': 100, 'chrome.exe': 50, 'vlc.exe': 5 } });
    assert.equal(first['vlc.exe'], null, 'no picture: the letter badge');
    const second = draw({ [TODAY]: { 'code.exe': 100, 'chrome.exe': 500, 'vlc.exe': 5 } }); // rows change places
    assert.equal(second['code.exe'], first['code.exe']);
    assert.equal(second['chrome.exe'], first['chrome.exe']);
    icons['code.exe'] = 'data:image/png;base64,CCC';
    const third = draw({ [TODAY]: { 'code.exe': 100, 'chrome.exe': 500 } });
    assert.notEqual(third['code.exe'], first['code.exe'], 'a new picture, a new element');
    assert.equal(third['code.exe'].getAttribute('src'), 'data:image/png;base64,CCC');
  });
});

test('active versus break', async (t) => {
  await t.test('ranges from the usage, all time from the lifetime counters', () => {
    const usage = { [TODAY]: { 'code.exe': 3000, 'slack.exe': 1000 }, _stats: { [TODAY]: { off: 1000 } } };
    const cfg = { ...dashDefaults(), hideApps: { 'slack.exe': true } };
    assert.deepEqual(splitModel(fixture({ usage, cfg })), { active: 3000, brk: 1000, tracked: 4000, pct: 75, tag: 'today' });
    const life = { screenSec: 90000, offScreenSec: 10000 };
    assert.deepEqual(splitModel(fixture({ usage, cfg, life, span: 3 })), { active: 90000, brk: 10000, tracked: 100000, pct: 90, tag: 'all time' });
    assert.deepEqual(splitModel(fixture({ span: 2 })), { active: 0, brk: 0, tracked: 0, pct: 0, tag: 'this month' });
  });
  await t.test('the cells, the gauge and its tooltip', () => {
    page();
    renderLifetime(fixture({ span: 1, usage: { [TODAY]: { 'code.exe': 5400 }, _stats: { [TODAY]: { off: 1800 } } } }));
    assert.deepEqual(['ltTracked', 'ltActive', 'ltBreak', 'ltShare'].map((id) => [$(id).textContent, $(id).dataset.sec]),
      [['2h 0m', '7200'], ['1h 30m', '5400'], ['30m', '1800'], ['75%', undefined]]);
    assert.equal($('stSplitTag').textContent, 'this week');
    assert.equal($('stGauge').querySelector('.mt-gv').textContent, '75%');
    assert.deepEqual(texts('#stSplitLeg .mt-gli'), ['Active · 1h 30m', 'Break · 30m']);
    assert.equal(text(splitTip(tips.stSplit, 'this week')), 'Active vs break · this weekActive · 1h 30m (75%)Break · 30m (25%)');
    assert.equal(text(splitTip({ active: 0, brk: 0, pct: 0 }, 'today')), 'Active vs break · todayActive · 0m (0%)Break · 0m (100%)');
  });
});

test('the heatmap', async (t) => {
  const hoursFor = (dk, cells) => ({ [dk]: Object.assign(Array(24).fill(0), cells) });

  await t.test('alphas scale with the busiest cell', () => {
    assert.deepEqual([heatAlpha(30, 30), heatAlpha(1, 30), heatAlpha(15, 30)], ['1.000', '0.252', '0.707']);
    page();
    renderHeatmap(fixture({ usage: { _hours: hoursFor(TODAY, { 4: 30, 5: 1, 6: 15 }) } }));
    const today = [...document.querySelectorAll('#stHeat .mt-hc.today')];
    assert.equal(today.length, 24);
    assert.deepEqual(today.slice(0, 4).map((c) => c.style.background),
      ['rgb(55, 220, 160)', 'rgba(55, 220, 160, 0.252)', 'rgba(55, 220, 160, 0.707)', '']);
    assert.equal(document.querySelectorAll('#stHeat .mt-hc').length, 168);
  });
  await t.test('rows run from the rollover hour; the axis follows it', () => {
    const m = heatModel(fixture({ usage: { _hours: hoursFor(TODAY, { 3: 50, 4: 40 }) } }));
    assert.deepEqual(m.order.slice(0, 3), [4, 5, 6]);
    assert.deepEqual(m.rows.at(-1).vals.slice(0, 1), [40]);
    assert.deepEqual(m.rows.at(-1).vals.at(-1), 50, '3a closes the row');
    assert.equal(m.rows.at(-1).dk, TODAY);
    assert.equal(m.rows[0].dk, addDays(TODAY, -6));
    const { axis } = heatHTML(m, 'letter');
    assert.deepEqual(text(axis), '4a10a4p10p');
    const midnight = heatHTML(heatModel(fixture({ dayStart: 0, now: new Date(2026, 6, 15, 2).getTime() })), 'letter');
    assert.equal(text(midnight.axis), '12a6a12p6p');
  });
  await t.test('day labels follow dayFmt with their gutter', () => {
    page();
    const draw = (dayFmt) => {
      renderHeatmap(fixture({ cfg: { ...dashDefaults(), dayFmt } }));
      return { labels: texts('#stHeat .mt-hlab'), cols: $('stHeat').style.gridTemplateColumns, wide: $('stHeat').classList.contains('wide'), axis: $('stHeatX').style.marginLeft };
    };
    const rel = draw('relative');
    assert.deepEqual(rel.labels, ['6 days ago', '5 days ago', '4 days ago', '3 days ago', '2 days ago', 'Yesterday', 'Today']);
    assert.deepEqual([rel.cols, rel.wide, rel.axis], ['66px repeat(24, 1fr)', true, '68px']);
    const letter = draw('letter');
    assert.equal(letter.labels.at(-1), 'W');
    assert.deepEqual([letter.cols, letter.wide], ['16px repeat(24, 1fr)', false]);
    assert.equal(draw('date').labels.at(-1), '7/15');
    assert.equal(draw('hybrid').labels.at(-1), 'W 7/15');
    assert.equal(draw('nonsense').cols, '16px repeat(24, 1fr)');
    assert.deepEqual(texts('#stHeat .mt-hlab.on'), ['W'], 'today\'s label is marked');
  });
  await t.test('the cell tooltip', () => {
    const cases = [
      [{ day: 'Wed', isToday: true, hour: 0, sec: 29 }, 'Wed · today · 12amoff screen'],
      [{ day: 'Tue', isToday: false, hour: 13, sec: 30 }, 'Tue · 1pm1 min on screen'],
      [{ day: '<i>', isToday: false, hour: 12, sec: 3600 }, '<i> · 12pm60 min on screen'],
    ];
    for (const [cell, want] of cases) assert.equal(text(heatTip(cell)), want);
    assert.equal(text(catTip([{ cat: 'Other', sec: 3600 }, { cat: 'Games', sec: 1200 }], 1)), 'Games20:00 · 25% of screen');
    assert.equal(catTip([], 0), null);
  });
});

test('hovering shows the tooltip where the pointer is', () => {
  page();
  const d = fixture({ now: Date.now(), usage: { [dayKeyAt(Date.now(), 4)]: { 'code.exe': 600 } } });
  renderInsightsData(d);
  renderLifetime(d);
  wireInsights();
  const move = (el, clientX, clientY) => el.dispatchEvent(new window.MouseEvent('mousemove', { bubbles: true, clientX, clientY }));
  const tip = $('insTip');
  const cell = document.querySelectorAll('#stHeat .mt-hc')[10];
  move(cell, 90, 180);
  assert.equal(tip.hidden, false);
  assert.deepEqual([tip.style.left, tip.style.top], ['100px', '200px'], 'the pointer is in zoomed pixels');
  assert.match(tip.textContent, /off screen|min on screen/);
  move(document.querySelector('#stCatV .mt-vb'), 9, 9);
  assert.equal(tip.textContent, 'Other10:00 · 100% of screen');
  move($('stCatV'), 9, 9);
  assert.equal(tip.hidden, true, 'between bars: hidden');
  move($('stGauge'), 9, 9);
  assert.match(tip.textContent, /^Active vs break · today/);
  $('stGauge').dispatchEvent(new window.MouseEvent('mouseleave'));
  assert.equal(tip.hidden, true);
  wireInsights();
  move(cell, 90, 180);
  assert.equal(document.querySelectorAll('#insTip .ins-tsub').length, 1, 'handlers are installed once');
});

test('the day-label link opens the grid\'s menu at its corner and stops the click', () => {
  page();
  renderInsightsData(fixture());
  const seen = [];
  $('stHeat').addEventListener('contextmenu', (ev) => seen.push([ev.clientX, ev.clientY]));
  let reached = false;
  document.addEventListener('click', () => { reached = true; });
  const link = $('stHeatMenu');
  link.getBoundingClientRect = () => ({ left: 100, bottom: 200, top: 190, right: 160, width: 60, height: 10 });
  link.dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
  assert.equal(reached, false);
  assert.deepEqual(seen.map(([x, y]) => [Math.round(x * 10) / 10, Math.round(y * 10) / 10]), [[90, 183.6]]);
});
