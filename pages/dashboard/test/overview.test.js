import test, { mock } from 'node:test';
import assert from 'node:assert/strict';
import { dayKeyAt } from '../../shared/daykey.js';
import { insightsView } from '../src/insights.js';
import {
  overviewPills, overviewView, renderData, renderLive, renderSessionRhythm, rhythmItems, sitStatus,
} from '../src/overview.js';
import { resetState, state, zeroHud } from '../src/state.js';
import { dashDefaults } from '../../shared/config-keys.js';
import { mountPanels } from '../src/views.js';
import { loadPage, manualFrames } from '../testkit/page.js';
import { stubView, useViews } from '../testkit/views.js';

// Mid-afternoon, so today's key is the calendar date.
const NOW = new Date(2026, 6, 15, 14, 0, 0).getTime();
const TODAY = '2026-7-15';
const fixture = (over = {}) => ({ usage: {}, cfg: dashDefaults(), hud: zeroHud(), life: {}, dayStart: 4, span: 0, now: NOW, ...over });
const at = (h, m = 0, day = 15) => new Date(2026, 6, day, h, m).getTime();
const $ = (id) => document.getElementById(id);
// The page's own redraws read the clock.
const realToday = () => dayKeyAt(Date.now(), 4);

function page() {
  resetState();
  loadPage();
  useViews(overviewView, insightsView);
  mountPanels(document);
}

test('the hero follows the sit through the ladder', () => {
  const GREY = 'rgb(198,203,212)';
  const MAGENTA = 'rgb(192,60,220)';
  const cases = [
    [0, 'fresh', 'You just settled in.', GREY],
    [719, 'fresh', 'You just settled in.', GREY],
    [720, 'warn', "You've been at it a bit.", GREY],
    [1800, 'nag', 'Time to stand up. 🧍'],
    [3600, 'warning', 'Seriously, get up.'],
    [7200, 'critical', 'Stand up NOW. 🚨'],
    [14399, 'critical', 'Stand up NOW. 🚨'],
    [14400, 'insane', 'Go fern stroll. 🌱🔥', MAGENTA],
    [90000, 'insane', 'Go fern stroll. 🌱🔥', MAGENTA],
  ];
  for (const [elapsed, stage, head, dot] of cases) {
    const s = sitStatus(fixture({ hud: { ...zeroHud(), elapsed } }));
    assert.equal(s.stage, stage, `${elapsed} s`);
    assert.equal(s.head, head, `${elapsed} s`);
    if (dot) assert.equal(s.dot, dot, `${elapsed} s`);
  }
  const zeroWarn = fixture({ hud: { ...zeroHud(), elapsed: 700 }, cfg: { ...dashDefaults(), warn: 0 } });
  assert.equal(sitStatus(zeroWarn).stage, 'fresh', 'a zero threshold counts as its default');

  page();
  state.hud = { ...zeroHud(), elapsed: 720 };
  renderLive();
  assert.equal($('ovHeroHead').textContent, "You've been at it a bit.");
  assert.equal($('ovHeroSub').textContent, 'A stretch soon would feel good.');
  assert.equal($('ovHeroDot').style.background, 'rgb(198, 203, 212)');
});

test('today\'s pills', async (t) => {
  const pills = (day) => overviewPills(fixture({ usage: { [TODAY]: day, '2026-7-14': { 'steam.exe': 99999 } } }));

  await t.test('no usage today: one 0m pill', () => {
    assert.deepEqual(pills(undefined), [{ big: true, value: '0m', label: 'total screen', note: 'tracking starts when you use your PC' }]);
  });
  await t.test('one application is counted in the singular', () => {
    const p = pills({ 'code.exe': 1200 });
    assert.equal(p[0].note, 'across 1 app');
    assert.deepEqual(p[1], { big: true, value: '20:00', label: '100% · Other', note: 'VS Code' });
  });
  await t.test('two categories: total and two category pills, the first two big', () => {
    const p = pills({ 'chrome.exe': 2700, 'code.exe': 3600, 'slack.exe': 900 });
    assert.deepEqual(p.map((x) => [x.big, x.value, x.label, x.note]), [
      [true, '2h 00m', 'total screen', 'across 3 apps'],
      [true, '1h 15m', '63% · Other', 'VS Code'],
      [false, '45:00', '38% · Browser', 'Chrome'],
    ]);
  });
  await t.test('names reach the markup as text', () => {
    page();
    state.usage = { [realToday()]: { '<b>x</b>.exe': 60 } };
    renderData();
    const notes = [...document.querySelectorAll('#ovPills .mt-hpn')].map((n) => n.textContent);
    assert.deepEqual(notes, ['across 1 app', '<b>x</b>']);
    assert.equal(document.querySelector('#ovPills b'), null);
  });
});

test('Recent Sessions', async (t) => {
  const ev = (t0, sit, dur) => ({ t: t0, sit, dur });
  const items = (breaks, elapsed = 0, over = {}) =>
    rhythmItems(fixture({ usage: { _breaks: breaks }, hud: { ...zeroHud(), elapsed }, ...over }));

  await t.test('stretches of today, oldest first, then the live chip', () => {
    assert.equal(items([]), null, 'nothing yet: the empty text');
    assert.equal(items([ev(at(9), 600, 0)], 0).length, 2, 'a logged stretch shows the now chip at 0');
    assert.deepEqual(items([ev(at(11), 900, 300), ev(at(9), 0, 120), ev(at(10), 1500, 0), ev(at(12), 0, 0)], 65), [
      { type: 'brk', sec: 120 }, { type: 'act', sec: 1500 }, { type: 'act', sec: 900 }, { type: 'brk', sec: 300 },
      { type: 'now', sec: 65 },
    ]);
  });
  await t.test('a break before the rollover hour belongs to the previous day', () => {
    const early = ev(at(3, 50), 600, 900); // 03:50 on the 15th is still the 14th's logical day
    assert.equal(items([early]), null);
    const yesterday = items([early], 0, { now: at(23, 0, 14) });
    assert.deepEqual(yesterday.map((i) => i.type), ['act', 'brk', 'now']);
  });
  await t.test('60 events keep the newest 47 stretches', () => {
    const list = Array.from({ length: 60 }, (_, i) => ev(at(5) + i * 60000, i + 1, 0));
    const got = items(list, 5);
    assert.equal(got.length, 48);
    assert.deepEqual(got[0], { type: 'act', sec: 14 });
    assert.deepEqual(got[46], { type: 'act', sec: 60 });
    assert.equal(got[47].type, 'now');
  });
  await t.test('broken entries are skipped', () => {
    assert.deepEqual(items([null, 5, 'x', {}, { t: 'soon', sit: 5 }, ev(at(9), '600', [1]), ev(at(10), 30, 0)], 0),
      [{ type: 'act', sec: 30 }, { type: 'now', sec: 0 }]);
    assert.equal(rhythmItems(fixture({ usage: { _breaks: { 0: ev(at(9), 5, 5) } } })), null);
  });

  // jsdom lays nothing out: each chip is taken as 200 px wide unless a width is given. A change of
  // the offset sends a scroll event, as a browser does.
  function strip({ clientWidth, scrollLeft, scrollWidth }) {
    const host = $('ovRhythm');
    let left = scrollLeft;
    let client = clientWidth;
    const width = () => scrollWidth ?? host.children.length * 200;
    Object.defineProperty(host, 'scrollWidth', { configurable: true, get: width });
    Object.defineProperty(host, 'clientWidth', { configurable: true, get: () => client });
    Object.defineProperty(host, 'scrollLeft', {
      configurable: true,
      get: () => left,
      set: (v) => {
        if (v === left) return;
        left = v;
        host.dispatchEvent(new window.Event('scroll'));
      },
    });
    host.resize = (w) => { client = w; };
    return host;
  }
  const draw = (elapsed, n = 1) => renderSessionRhythm(fixture({
    usage: { _breaks: Array.from({ length: n }, (_, i) => ev(at(9) + i * 60000, 600, 200)) },
    hud: { ...zeroHud(), elapsed },
  }));

  await t.test('the empty text, then chips with the live clock', () => {
    page();
    renderSessionRhythm(fixture());
    assert.equal($('ovRhythm').textContent, 'No sessions yet today — active and break stretches appear here as they happen.');
    draw(75);
    assert.deepEqual([...$('ovRhythm').children].map((c) => c.className), ['sr-chip act', 'sr-chip brk', 'sr-chip now']);
    assert.equal($('ovRhythm').textContent, '10:00 active3:20 break1:15 active · now');
    state.hud = { ...zeroHud(), elapsed: 3700 };
    renderLive();
    assert.equal($('ovRhythm').querySelector('.sr-nowt').textContent, '1h 01m');
  });
  await t.test('a reader 100 px back keeps the offset; one at the live edge follows it', () => {
    page();
    const host = strip({ clientWidth: 400, scrollLeft: 0 });
    draw(10, 1); // 3 chips, 600 px
    assert.equal(host.scrollLeft, 600, 'starts at the live edge');
    host.scrollLeft = 100; // 100 px back from the end at 200
    draw(20, 2); // 5 chips
    assert.equal(host.scrollLeft, 100);
    host.scrollLeft = 595; // within 8 px of the end at 600
    draw(30, 3); // 7 chips
    assert.equal(host.scrollLeft, 1400);
  });
  await t.test('with frames running, the strip is read before the redraw writes and placed on the next frame', () => {
    page();
    const frames = manualFrames();
    try {
      const host = strip({ clientWidth: 400, scrollLeft: 0 });
      draw(10, 1);
      frames.run(0);
      assert.equal(host.scrollLeft, 600, 'starts at the live edge');
      const seen = []; // the chips there at each layout read
      Object.defineProperty(host, 'scrollWidth', { configurable: true, get: () => seen.push(host.children.length) && host.children.length * 200 });
      draw(20, 2);
      draw(30, 3); // a second redraw before the frame keeps the place first read
      assert.ok(seen.every((n) => n === 3), `no layout read after the first write: ${seen}`);
      assert.equal(host.scrollLeft, 600);
      frames.run(16);
      assert.equal(host.scrollLeft, 1400, 'follows the live edge');
      host.scrollLeft = 100;
      draw(40, 4);
      frames.run(32);
      assert.equal(host.scrollLeft, 100, 'a reader back in history stays');
    } finally {
      frames.stop();
    }
  });
  await t.test('while hidden the strip is not measured; it settles when the page shows', () => {
    page();
    const host = strip({ clientWidth: 400, scrollLeft: 0 });
    draw(10, 1);
    host.scrollLeft = 595; // at the live edge
    let visibility = 'hidden';
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility });
    document.dispatchEvent(new window.Event('visibilitychange'));
    let reads = 0;
    Object.defineProperty(host, 'scrollWidth', { configurable: true, get: () => { reads++; return host.children.length * 200; } });
    draw(20, 3);
    draw(30, 4);
    assert.equal(reads, 0, 'no layout read while hidden');
    assert.equal(host.children.length, 9);
    visibility = 'visible';
    document.dispatchEvent(new window.Event('visibilitychange'));
    assert.equal(host.scrollLeft, 1800, 'back at the live edge');
  });
  await t.test('drawn while the window was hidden from the start, the strip shows its live edge', () => {
    page();
    let visibility = 'hidden';
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility });
    try {
      const host = strip({ clientWidth: 400, scrollLeft: 0 });
      draw(10, 20); // 41 chips
      visibility = 'visible';
      document.dispatchEvent(new window.Event('visibilitychange'));
      assert.equal(host.scrollLeft, 8200);
      draw(20, 21);
      assert.equal(host.scrollLeft, 8600, 'the redraws follow it');
    } finally {
      delete document.visibilityState;
    }
  });
  await t.test('drawn while its tab was hidden, the strip is at its live edge once laid out', () => {
    page();
    const observed = [];
    window.ResizeObserver = class { constructor(fn) { this.fn = fn; } observe() { observed.push(this.fn); } };
    try {
      const host = strip({ clientWidth: 0, scrollLeft: 0, scrollWidth: 0 });
      draw(10, 20);
      host.dispatchEvent(new window.Event('scroll')); // a hidden strip's scroll says nothing
      strip({ clientWidth: 400, scrollLeft: 0 }); // the tab opens
      for (const fn of observed) fn();
      assert.equal(host.scrollLeft, 8200);
      draw(20, 21);
      assert.equal(host.scrollLeft, 8600);
      host.scrollLeft = 1000; // the user scrolls back into history
      draw(30, 22);
      for (const fn of observed) fn();
      assert.equal(host.scrollLeft, 1000, 'and stays there');
    } finally {
      delete window.ResizeObserver;
    }
  });
  await t.test('the wheel scrolls the strip only when it overflows', () => {
    page();
    const host = strip({ scrollWidth: 300, clientWidth: 400, scrollLeft: 0 });
    draw(10);
    host.scrollLeft = 0;
    const wheel = (dx, dy) => {
      const e = new window.WheelEvent('wheel', { deltaX: dx, deltaY: dy, cancelable: true, bubbles: true });
      host.dispatchEvent(e);
      return e.defaultPrevented;
    };
    assert.equal(wheel(0, 100), false, 'the page scrolls');
    assert.equal(host.scrollLeft, 0);
    strip({ scrollWidth: 1000, clientWidth: 400, scrollLeft: 100 });
    assert.equal(wheel(5, 40), true);
    assert.equal(host.scrollLeft, 140, 'the larger delta wins');
    assert.equal(wheel(-30, 10), true);
    assert.equal(host.scrollLeft, 110);
  });
  await t.test('a drag moves the content with the pointer', () => {
    page();
    const host = strip({ scrollWidth: 1000, clientWidth: 400, scrollLeft: 300 });
    draw(10);
    host.scrollLeft = 300;
    const ptr = (type, clientX, button = 0) => host.dispatchEvent(new window.MouseEvent(type, { clientX, button, bubbles: true }));
    ptr('pointerdown', 200, 2);
    ptr('pointermove', 150);
    assert.equal(host.scrollLeft, 300, 'only the primary button drags');
    ptr('pointerdown', 200);
    assert.ok(host.classList.contains('drag'));
    ptr('pointermove', 150);
    assert.equal(host.scrollLeft, 350);
    ptr('pointerup', 150);
    ptr('pointermove', 0);
    assert.equal(host.scrollLeft, 350);
    assert.ok(!host.classList.contains('drag'));
  });
});

test('what the live and usage redraws write when nothing on screen changed', async (t) => {
  page();
  const brk = (agoMs) => ({ t: Date.now() - agoMs, dur: 90, sit: 600 });
  state.usage = { [realToday()]: { 'code.exe': 600, 'firefox.exe': 300 }, _breaks: [brk(120000), brk(60000)] };
  state.hud = { ...zeroHud(), elapsed: 75, breaks: 2 };
  renderData();
  renderLive();
  const records = [];
  const observer = new window.MutationObserver((list) => records.push(...list));
  observer.observe(document.querySelector('[data-panel="overview"]'), {
    subtree: true, childList: true, characterData: true, attributes: true,
  });
  t.after(() => observer.disconnect());
  const written = () => {
    const out = observer.takeRecords().concat(records.splice(0));
    return out.map((r) => {
      const el = r.type === 'characterData' ? r.target.parentNode : r.target;
      return `${r.type} ${el.id || el.className}`;
    });
  };
  const chip = () => $('ovRhythm').querySelector('.sr-chip.now');

  await t.test('the same second again, and the same document again: nothing', () => {
    renderLive();
    renderData();
    assert.deepEqual(written(), []);
  });
  await t.test('the next second: the clock\'s one text, in live and usage redraws alike', () => {
    const before = chip();
    state.hud = { ...state.hud, elapsed: 76 };
    renderLive();
    assert.deepEqual(written(), ['characterData sr-nowt']);
    state.hud = { ...state.hud, elapsed: 77 };
    renderData();
    assert.deepEqual(written(), ['characterData sr-nowt']);
    assert.equal(chip(), before, 'the strip kept its chips');
    assert.equal(chip().querySelector('.sr-nowt').textContent, '1:17');
  });
  await t.test('a new stage: the hero\'s texts and dot', () => {
    state.hud = { ...state.hud, elapsed: 1800 };
    renderLive();
    assert.deepEqual(written().sort(), [
      'attributes ovHeroDot', 'attributes ovHeroDot', 'characterData ovHeroHead', 'characterData ovHeroSub',
      'characterData sr-nowt',
    ]);
  });
  await t.test('a new break in the log: the strip is drawn anew', () => {
    state.usage = { ...state.usage, _breaks: [...state.usage._breaks, brk(1000)] };
    renderData();
    assert.ok(written().includes('childList ovRhythm'));
    assert.equal($('ovRhythm').querySelectorAll('.sr-chip').length, 7);
  });
});

test('the usage redraw', async (t) => {
  await t.test('draws in order and survives a view that throws', () => {
    page();
    const order = [];
    const rethrown = [];
    mock.method(globalThis, 'queueMicrotask', (fn) => rethrown.push(fn));
    stubView('renderScreenAnalytics', () => {
      order.push('graphs');
      throw new Error('graphs broke');
    });
    state.usage = { [realToday()]: { 'code.exe': 600 } };
    try {
      renderData();
    } finally {
      mock.restoreAll();
    }
    assert.deepEqual(order, ['graphs']);
    assert.equal(rethrown.length, 1, 'the fault still surfaces');
    assert.equal($('shScore').textContent, '975', 'ten minutes without a break: cadence 0');
    assert.match($('stFacts').textContent, /Most time in VS Code/);
    assert.equal(document.querySelectorAll('#stHeat .mt-hc').length, 168);
  });

  await t.test('a usage document of any shape draws without an exception', () => {
    const shapes = [
      {}, [], null, 'text', 42,
      { [TODAY]: 'not a day', _hours: 'x', _stats: [], _breaks: {} },
      { [TODAY]: { 'a.exe': '300', 'b.exe': null, 'c.exe': -5, 'd.exe': Infinity, 'e.exe': { s: 1 } } },
      { [TODAY]: [1, 2], _hours: { [TODAY]: 'abc' }, _stats: { [TODAY]: 'x' }, _breaks: [null, [], { t: 'x', sit: {}, dur: [] }] },
      { '2099-1-1': { 'future.exe': 3600 }, _stats: { '2099-1-1': { b: 3, l: 'long', off: null } }, _hours: { '2099-1-1': [null, 'x', 5] } },
      { __proto__: null, 'not-a-key': { 'x.exe': 5 }, '2026-2-31': { 'y.exe': 5 }, _icons: { 'x.exe': 5 } },
    ];
    const rethrown = [];
    mock.method(globalThis, 'queueMicrotask', (fn) => rethrown.push(fn));
    try {
      for (const span of [0, 1, 2, 3]) {
        for (const usage of shapes) {
          page();
          if (usage && typeof usage === 'object' && !Array.isArray(usage) && TODAY in usage) usage[realToday()] = usage[TODAY];
          Object.assign(state, { usage, span, life: { breaks: 'x', screenSec: null }, hud: { elapsed: 'x' } });
          renderData();
          for (const name of ['renderLifetime', 'renderHeatmap']) insightsView.provides[name]();
          renderLive();
        }
      }
    } finally {
      mock.restoreAll();
    }
    assert.equal(rethrown.length, 0, rethrown.map((f) => { try { f(); } catch (e) { return e.stack; } return ''; }).join('\n'));
  });
});
