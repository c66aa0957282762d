import test from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { areaChart, barsHTML, cvar, heat, ringGauge, smooth } from '../src/charts.js';
import { resetState, state } from '../src/state.js';

test('heat at and between the thresholds', () => {
  resetState();
  const cases = [
    [0, 'rgb(198,203,212)'],
    [12 * 60, 'rgb(198,203,212)'], // exactly at warn: still grey
    [21 * 60, 'rgb(214,184,139)'], // halfway warn..nag
    [30 * 60, 'rgb(230,165,66)'], // amber at nag
    [45 * 60, 'rgb(230,135,71)'], // halfway nag..warning
    [60 * 60, 'rgb(229,105,76)'],
    [120 * 60, 'rgb(214,31,58)'],
    [240 * 60, 'rgb(192,60,220)'],
    [1e6, 'rgb(192,60,220)'],
  ];
  for (const [e, want] of cases) assert.equal(heat(e, state.cfg), want, `${e}s`);
  Object.assign(state.cfg, { warn: 30, nag: 30, warning: 30 });
  assert.equal(heat(30 * 60, state.cfg), 'rgb(229,105,76)', 'equal thresholds skip their band without dividing by zero');
});

test('smooth', async (t) => {
  await t.test('[0, 0] is a flat line along the bottom pad', () => {
    const { d, points } = smooth([0, 0], 100, 50, 8);
    assert.deepEqual(points, [{ x: 0, y: 42 }, { x: 100, y: 42 }]);
    assert.equal(d, 'M0,42 C50,42 50,42 100,42');
  });
  await t.test('horizontal handles at both ends of each segment, ceiling not clipped', () => {
    const { d, points } = smooth([0, 10, 20], 200, 100, 10, 10);
    assert.deepEqual(points.map((p) => p.y), [90, 10, -70]);
    assert.equal(d, 'M0,90 C50,90 50,10 100,10 C150,10 150,-70 200,-70');
  });
  await t.test('negative values lower the floor', () => {
    const { points } = smooth([-10, 10], 10, 20, 0);
    assert.deepEqual(points.map((p) => p.y), [20, 0]);
  });
});

test('barsHTML of seven zeros: 3% stubs under the labels 1, 1, 0', () => {
  const dom = new JSDOM('<div id="b"></div>');
  const box = dom.window.document.getElementById('b');
  box.innerHTML = barsHTML(Array(7).fill(0), ['M', 'T', 'W', 'T', 'F', 'S', '<S>'], 6);
  assert.deepEqual([...box.querySelectorAll('.mt-yax span')].map((s) => s.textContent), ['1', '1', '0']);
  const bars = [...box.querySelectorAll('.mt-bg .mt-bw .mt-bb')];
  assert.equal(bars.length, 7);
  assert.ok(bars.every((b) => b.style.height === '3%'));
  assert.deepEqual(bars.map((b) => b.classList.contains('hi')), [false, false, false, false, false, false, true]);
  assert.equal(box.querySelectorAll('.mt-bx')[6].textContent, '<S>');
  box.innerHTML = barsHTML([4, 2, 0], ['a', 'b', 'c'], -1);
  assert.deepEqual([...box.querySelectorAll('.mt-bb')].map((b) => b.style.height), ['100%', '50%', '3%']);
  assert.deepEqual([...box.querySelectorAll('.mt-yax span')].map((s) => s.textContent), ['4', '2', '0']);
});

test('ring gauge and area chart', () => {
  const C = 2 * Math.PI * 62;
  const ring = ringGauge(1.5);
  assert.match(ring, new RegExp(`class="mt-gring"[^>]*stroke-dasharray="${C}" stroke-dashoffset="0"`));
  assert.match(ringGauge(0.25), new RegExp(`stroke-dashoffset="${C * 0.75}"`));
  assert.match(ring, /stroke="#e9f6f0"/, 'falls back when the theme cannot be read');
  const area = areaChart([1, 2], 100, 40, '#37dca0', 'g"1');
  assert.match(area, /id="g&quot;1"/);
  assert.match(area, /class="mt-afill" d="M0,20 C50,20 50,8 100,8 L100,40 L0,40 Z"/);
  assert.match(area, /class="mt-aline"[^>]*stroke="#37dca0" stroke-width="2.5"/);
});

test('cvar reads the theme from the root element, else its fallback', () => {
  const dom = new JSDOM('<div id="mt" style="--mint: #37dca0 ; --deep: "></div>');
  globalThis.document = dom.window.document;
  globalThis.getComputedStyle = dom.window.getComputedStyle.bind(dom.window);
  try {
    assert.equal(cvar('--mint'), '#37dca0');
    assert.equal(cvar('--deep'), '#2b2e35');
    assert.equal(cvar('--nothing'), '#9aa0ab');
    const root = dom.window.document.getElementById('mt');
    let reads = 0;
    globalThis.getComputedStyle = (el) => { reads++; return dom.window.getComputedStyle(el); };
    cvar('--mint');
    assert.equal(reads, 0, 'kept while the theme stays');
    root.className = 'mt dark';
    root.style.setProperty('--mint', '#c6cbd4');
    assert.equal(cvar('--mint'), '#c6cbd4', 'a theme change reads again');
    assert.equal(reads, 1);
  } finally {
    delete globalThis.document;
    delete globalThis.getComputedStyle;
  }
});
