import test from 'node:test';
import assert from 'node:assert/strict';
import { addDays, dayKeyAt } from '../../shared/daykey.js';
import { onClick } from '../src/frame.js';
import { SA_G, saBuildChart, saCurveY, saHoverHTML, saHoverReads, saLines, saScales } from '../src/graphs-draw.js';
import { graphsView, renderScreenAnalytics, resetGraphsState, sa } from '../src/graphs.js';
import { saCompute, saDefaults } from '../src/graphs-model.js';
import { resetState, state, zeroHud } from '../src/state.js';
import { dashDefaults } from '../../shared/config-keys.js';
import { mountPanels, runListeners } from '../src/views.js';
import { click, loadPage, manualFrames } from '../testkit/page.js';
import { stubView, useViews } from '../testkit/views.js';

const $ = (id) => document.getElementById(id);
const at = (y, mo, day, h, mi = 0) => new Date(y, mo - 1, day, h, mi).getTime();

// Every logical hour of the last six days holds ten minutes.
function hourly(now) {
  const usage = { _hours: {} };
  const today = dayKeyAt(now, 4);
  for (let n = 0; n < 6; n++) usage._hours[addDays(today, -n)] = new Array(24).fill(600);
  return usage;
}

function chartAt(now, vs = {}) {
  const d = { usage: hourly(now), cfg: dashDefaults(), hud: zeroHud(), dayStart: 4, now };
  const model = saCompute(d, { ...saDefaults(), shape: 'rate', ...vs });
  const host = document.createElement('div');
  host.innerHTML = saBuildChart(model, SA_G, { ...saDefaults(), ...vs }, false, now);
  return { model, host };
}

test('today\'s line, its clip and the live dot', async (t) => {
  t.beforeEach(() => loadPage());
  await t.test('04:30: today has one value, so no line and no live dot; the other days are whole', () => {
    const { model, host } = chartAt(at(2026, 7, 15, 4, 30));
    assert.equal(model.now, 0.5);
    assert.equal(model.clipIdx, 0);
    assert.equal(host.querySelector('#saLine0'), null);
    assert.equal(host.querySelector('.sa-livedot'), null);
    for (let i = 1; i < 6; i++) assert.equal(host.querySelector(`#saLine${i}`).getAttribute('d').split('C').length, 24);
  });
  await t.test('05:00: two points and the live dot at the second', () => {
    const { model, host } = chartAt(at(2026, 7, 15, 5, 0));
    assert.equal(model.clipIdx, 1);
    assert.equal(host.querySelector('#saLine0').getAttribute('d').split('C').length, 2);
    const dot = host.querySelector('.sa-livedot');
    assert.equal(Number(dot.getAttribute('cx')), Math.round(saScales(model, SA_G).xf(1) * 100) / 100);
    assert.equal(host.querySelector('.sa-stamp').textContent, 'live 5:00a');
  });
  await t.test('the stamp goes left of a dot beyond 84 % of the width', () => {
    const cases = [
      [at(2026, 7, 15, 23, 30), 'start', 'live 11:30p', 5],
      [at(2026, 7, 16, 0, 30), 'end', 'live 12:30a', -5],
    ];
    for (const [now, anchor, stamp, dx] of cases) {
      const { host } = chartAt(now);
      const el = host.querySelector('.sa-stamp');
      assert.equal(el.getAttribute('text-anchor'), anchor, stamp);
      assert.equal(el.textContent, stamp);
      const cx = Number(host.querySelector('.sa-livedot').getAttribute('cx'));
      assert.ok(Math.abs(Number(el.getAttribute('x')) - (cx + dx)) < 0.02, stamp);
    }
  });
  await t.test('limit markers turn coral only above the running allowance', () => {
    const now = at(2026, 7, 15, 12, 0);
    const usage = {};
    const today = dayKeyAt(now, 4);
    // 10h, then nothing: the running total passes the allowance on day one and falls under by day three.
    usage[addDays(today, -6)] = { 'chrome.exe': 10 * 3600 };
    const d = { usage, cfg: dashDefaults(), hud: zeroHud(), dayStart: 4, now };
    const vs = { ...saDefaults(), view: 'goal' };
    const host = document.createElement('div');
    host.innerHTML = saBuildChart(saCompute(d, vs), SA_G, vs, false, now);
    assert.deepEqual([...host.querySelectorAll('.sa-mark')].map((c) => c.classList.contains('over')),
      [true, false, false, false, false, false, false]);
    assert.equal(host.querySelector('.sa-limlbl').textContent, 'Cumulative limit');
    assert.equal(host.querySelector('polyline.sa-limit').getAttribute('points').split(' ').length, 7);
  });
});

test('hover read-out', async (t) => {
  t.beforeEach(() => loadPage());
  await t.test('the height of the drawn curve, from the segments the path is made of', () => {
    const zigzag = [[0, 0], [10, 10], [20, 0], [30, 10]];
    const near = (a, b) => Math.abs(a - b) < 1e-6;
    assert.ok(near(saCurveY(zigzag, 0, 15), 5));
    assert.ok(near(saCurveY(zigzag, 0, 12.5), 7.5));
    assert.ok(near(saCurveY(zigzag, 1, 10), 10));
    assert.ok(near(saCurveY(zigzag, 1, 15), 5));
    // A full spline bulges past the straight segment near its ends.
    assert.ok(saCurveY(zigzag, 1, 12) > saCurveY(zigzag, 0, 12));
    assert.deepEqual([saCurveY(zigzag, 1, -5), saCurveY(zigzag, 1, 99), saCurveY([], 1, 3)], [0, 10, null]);
  });
  await t.test('today\'s line reads nothing past its clip point; a line not drawn reads 0', () => {
    const vs = { ...saDefaults(), shape: 'rate', smooth: 0 };
    const { model } = chartAt(at(2026, 7, 15, 12, 30), vs);
    const { xf } = saScales(model, SA_G);
    const lines = saLines(model, SA_G, vs);
    const before = saHoverReads(model, SA_G, xf(5), vs, lines);
    assert.deepEqual(before.map((r) => r.name).slice(0, 2), ['Today', 'Yesterday']);
    assert.ok(Math.abs(before[0].v - 10) < 1e-6 && Math.abs(before[1].v - 10) < 1e-6);
    const after = saHoverReads(model, SA_G, xf(8) + 3, vs, lines);
    assert.deepEqual(after.map((r) => r.name), ['Yesterday', '2 days ago', '3 days ago', '4 days ago', '5 days ago']);
    const none = saHoverReads(model, SA_G, xf(3), vs, []);
    assert.deepEqual(none.map((r) => [r.y, r.v]), new Array(6).fill([SA_G.pb, 0]));
  });
});

function mountGraphs() {
  resetState();
  resetGraphsState();
  loadPage();
  useViews(graphsView);
  stubView('openDayFmtMenu', (x, y) => { state.menuAt = [x, y]; });
  mountPanels();
  document.addEventListener('click', onClick);
  document.addEventListener('input', (ev) => runListeners('input', ev));
  state.usage = hourly(Date.now());
  state.usage[dayKeyAt(Date.now(), 4)] = { 'chrome.exe': 3600, 'code.exe': 600 };
}

const onButtons = () => [...document.querySelectorAll('.sa-sgb.on')].map((b) => b.textContent);
const chips = () => [...document.querySelectorAll('.sa-chip')].map((c) => `${c.textContent}${c.classList.contains('off') ? ' (off)' : ''}`);
const seg = (attr, value) => document.querySelector(`[${attr}="${value}"]`);

test('the tab', async (t) => {
  t.beforeEach(mountGraphs);

  await t.test('first draw: headline, legend with every series, the first button of each switch', () => {
    renderScreenAnalytics(true);
    assert.deepEqual(onButtons(), ['Active', 'Historical', 'Day', 'Cumulative', 'Area']);
    assert.equal($('saSub').textContent, 'day over day · last 6 days · cumulative');
    assert.equal($('saMetricLabel').textContent, 'today');
    assert.equal($('saDelta').className, 'mt-sadelta dn');
    assert.equal(document.querySelectorAll('.sa-chip').length, 6);
    // The cumulative chip shows where the line ends: 24 hours of ten minutes.
    assert.equal(document.querySelector('[data-satoggle="Yesterday"] .sa-cval').textContent, '4h 0m');
    assert.ok(document.querySelectorAll('#saChart .sa-line.sa-draw').length >= 5);
  });

  await t.test('hidden series are kept by name across views and shown again by a metric change', () => {
    renderScreenAnalytics();
    click(seg('data-saview', 'goal'));
    assert.equal($('saMetricSeg').hidden, true);
    click(document.querySelector('[data-satoggle="Screen time"]'));
    assert.deepEqual(chips(), ['Screen time1h 10m (off)']);
    assert.equal($('saLine0'), null);
    click(seg('data-saview', 'historical'));
    assert.equal($('saMetricSeg').hidden, false);
    click(seg('data-saview', 'goal'));
    assert.deepEqual(chips(), ['Screen time1h 10m (off)']);
    click(seg('data-saview', 'categories'));
    click(seg('data-sametric', 'breaks'));
    assert.deepEqual(chips(), ['Break time0m']);
    click(seg('data-saview', 'goal'));
    assert.deepEqual(chips(), ['Screen time1h 10m']);
  });

  await t.test('switches act only on a new value; view, metric, granularity and shape clear the hover, mode keeps it', () => {
    renderScreenAnalytics();
    const cases = [
      ['data-samode', 'glow', true], ['data-samode', 'glow', true], ['data-saview', 'historical', true],
      ['data-sagran', 'week', false], ['data-sashape', 'rate', false], ['data-saview', 'goal', false],
      ['data-sametric', 'breaks', false],
    ];
    for (const [attr, value, kept] of cases) {
      sa.hover = { x: 100 };
      click(seg(attr, value));
      assert.equal(Boolean(sa.hover), kept, `${attr} ${value}`);
    }
    assert.deepEqual(onButtons(), ['Breaks', 'Goal', 'Week', 'Rate', 'Glow']);
  });

  await t.test('the slider redraws without the draw-on', () => {
    renderScreenAnalytics(true);
    const input = $('saSmooth');
    input.value = '100';
    input.dispatchEvent(new window.Event('input', { bubbles: true }));
    assert.equal(sa.smooth, 1);
    assert.equal(document.querySelectorAll('#saChart .sa-draw').length, 0);
  });

  await t.test('the subtitle opens the day-label menu below its left edge', () => {
    renderScreenAnalytics();
    $('saSub').getBoundingClientRect = () => ({ left: 30, top: 50, bottom: 64, width: 120, height: 14 });
    click($('saSub'));
    assert.deepEqual(state.menuAt, [30, 68]);
  });

  await t.test('a pointer move under the page zoom: crosshair under the pointer, one redraw per frame', (t2) => {
    const frames = manualFrames();
    t2.after(() => frames.stop());
    click(seg('data-sashape', 'rate'));
    sa.smooth = 0;
    renderScreenAnalytics();
    const wrap = $('saChartWrap');
    wrap.getBoundingClientRect = () => ({ left: 250, top: 120, width: SA_G.W, height: SA_G.H });
    const model = saCompute({ ...state, now: Date.now() }, sa);
    const x = saScales(model, SA_G).xf(3);
    for (const dx of [40, 20, 0]) {
      // WebKit reports the pointer in zoomed pixels (html { zoom: 0.9 }).
      wrap.dispatchEvent(new window.MouseEvent('mousemove', { clientX: (250 + x - dx) * 0.9, clientY: 300 }));
    }
    assert.equal(frames.pending, 1);
    assert.equal($('saTip').innerHTML, '');
    frames.run(16);
    const cross = document.querySelector('#saTip .sa-cross');
    assert.ok(Math.abs(Number(cross.getAttribute('x1')) - x) < 0.02);
    assert.equal(document.querySelector('.sa-tiph').textContent, '7a');
    const rows = [...document.querySelectorAll('.sa-tr')].map((r) => r.textContent);
    assert.ok(rows.includes('Yesterday10m'), rows.join());
    // The next move over the same chart moves the layer it built and reads as a new build would.
    const tip = document.querySelector('#saTip .sa-tip');
    const x2 = x - 4; // the same lines read here at any time of day (today's stops at its clip point)
    wrap.dispatchEvent(new window.MouseEvent('mousemove', { clientX: (250 + x2) * 0.9, clientY: 300 }));
    frames.run(32);
    assert.equal(document.querySelector('#saTip .sa-tip'), tip);
    const fresh = document.createElement('div');
    fresh.innerHTML = saHoverHTML(model, SA_G, sa.hover.x, saHoverReads(model, SA_G, sa.hover.x, sa, saLines(model, SA_G, sa)), SA_G.W);
    const look = (root) => [root.textContent, root.querySelector('.sa-tip').style.left,
      ...[...root.querySelectorAll('line, circle')].map((c) => ['x1', 'x2', 'cx', 'cy'].map((a) => c.getAttribute(a)).join())];
    assert.deepEqual(look($('saTip')), look(fresh));
    assert.ok(Math.abs(Number(document.querySelector('#saTip .sa-cross').getAttribute('x1')) - x2) < 0.02);
    wrap.dispatchEvent(new window.MouseEvent('mouseleave'));
    assert.equal($('saTip').innerHTML, '');
    assert.equal(sa.hover, null);
  });

  await t.test('nothing is drawn and nothing wired without the chart', () => {
    $('saChart').remove();
    assert.doesNotThrow(() => renderScreenAnalytics(true));
    assert.equal($('saLegend').innerHTML, '');
  });
});
