import test from 'node:test';
import assert from 'node:assert/strict';
import { SHARE_REPAINT_MS, levelChanges, sampleAt } from '../../shared/pulse.js';
import { startPulses } from '../src/pulses.js';
import { loadPage } from '../testkit/page.js';

const $ = (id) => document.getElementById(id);
// Mutation observers report in a microtask.
const observed = () => new Promise((r) => setTimeout(r, 0));
const near = (a, b) => Math.abs(Number(a) - b) < 1e-3;

// A hand-driven clock with interval and one-shot timers, fired in time order as it advances.
function fakeClock() {
  const running = new Map(); // id -> { fn, every (intervals), at }
  let next = 1;
  const add = (fn, wait, every) => { running.set(next, { fn, every, at: clock.ms + wait }); return next++; };
  const clear = (id) => running.delete(id);
  const clock = {
    ms: 1000,
    running,
    timers: {
      setInterval: (fn, every) => add(fn, every, every),
      clearInterval: clear,
      setTimeout: (fn, wait) => add(fn, wait),
      clearTimeout: clear,
    },
    now: () => clock.ms,
    intervals: () => [...running.values()].filter((t) => t.every !== undefined),
    advance(ms) {
      const end = clock.ms + ms;
      for (;;) {
        const due = [...running].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        const [id, t] = due;
        clock.ms = t.at;
        if (t.every === undefined) running.delete(id);
        else t.at += t.every;
        t.fn();
      }
      clock.ms = end;
    },
  };
  return clock;
}

// A stand-in for the engine's intersection observer: the test says what is on screen.
function fakeObservers() {
  const made = [];
  class Observer {
    constructor(callback) {
      this.callback = callback;
      this.targets = new Set();
      made.push(this);
    }
    observe(el) { this.targets.add(el); }
    unobserve(el) { this.targets.delete(el); }
    disconnect() { this.targets.clear(); }
    report(el, isIntersecting) { this.callback([{ target: el, isIntersecting }]); }
  }
  return { Observer, made };
}

function page({ reduced = false, Observer } = {}) {
  loadPage();
  const overview = document.querySelector('[data-panel="overview"]');
  const graphs = document.querySelector('[data-panel="graphs"]');
  overview.innerHTML = '<div id="ovRhythm"><span class="sr-livedot sr-blink"></span></div>';
  graphs.innerHTML = '<svg><circle class="sa-ping"/><circle class="sa-ping b"/><circle class="sa-livedot"/></svg>';
  const win = { hidden: false }; // jsdom's own document counts as hidden
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => win.hidden });
  const clock = fakeClock();
  const pulses = startPulses(document, { timers: clock.timers, now: clock.now, reduced: () => reduced, Observer });
  return { clock, pulses, overview, graphs, win };
}

const blink = () => document.querySelector('.sr-blink');

// The moments (ms since the start) at which any of these elements' opacity changed, watched
// millisecond by millisecond.
function changeMoments(clock, selectors, ms) {
  const moments = [];
  const counts = selectors.map(() => 0);
  let last = selectors.map((sel) => document.querySelector(sel).style.opacity);
  for (let t = 1; t <= ms; t++) {
    clock.advance(1);
    const now = selectors.map((sel) => document.querySelector(sel).style.opacity);
    const changed = now.map((v, i) => v !== last[i]);
    changed.forEach((c, i) => { if (c) counts[i] += 1; });
    if (changed.some(Boolean)) moments.push(t);
    last = now;
  }
  return { moments, counts };
}

test('a pulse runs only while its element is in a shown part of a shown window', async (t) => {
  const { clock, pulses, overview, graphs, win } = page();
  t.after(() => pulses.stop());
  const opacity = (selector) => document.querySelector(selector).style.opacity;
  const steps = (selector) => {
    const before = opacity(selector);
    clock.advance(300);
    return opacity(selector) !== before;
  };

  assert.equal(clock.running.size, 1);
  assert.ok(near(opacity('.sr-blink'), 1), 'painted at rest at once');
  const values = new Set();
  for (let ms = 0; ms < 1400; ms += 10) {
    values.add(opacity('.sr-blink'));
    clock.advance(10);
  }
  assert.deepEqual([...values].map(Number), [1, 0.65, 0.3], 'the small dot shows its rest, half way and its low point');
  clock.advance(700);
  assert.ok(near(opacity('.sr-blink'), 0.3), `half its 1.4 s cycle: the low point (${opacity('.sr-blink')})`);
  assert.equal(opacity('.sa-livedot'), '', 'the graph point in its hidden tab is left alone');

  overview.hidden = true;
  graphs.hidden = false;
  await observed();
  assert.equal(clock.running.size, 1, 'the graph point and its rings step on the same timer');
  assert.ok(near(clock.intervals()[0].every, 1900 / 16));
  assert.ok(steps('.sa-livedot') && !steps('.sr-blink'), 'the tab switch moved the pulsing');

  win.hidden = true;
  document.dispatchEvent(new window.Event('visibilitychange'));
  assert.equal(clock.running.size, 0, 'a hidden window runs none');

  win.hidden = false;
  overview.hidden = false;
  graphs.hidden = true;
  $('dashUp').hidden = false;
  document.dispatchEvent(new window.Event('visibilitychange'));
  await observed();
  const { moments, counts: [blinks, dots] } = changeMoments(clock, ['.sr-blink', '.mt-updot'], 13300);
  assert.equal(blinks, 38, 'the small dot changes 4 times in each of its 9.5 cycles');
  assert.equal(dots, 42, 'the update card\'s dot 6 times in each of its 7 cycles');
  assert.ok(moments.length < blinks + dots, `changes that come close are one repaint (${moments.length})`);
  const gaps = moments.slice(1).map((m, i) => m - moments[i]);
  assert.ok(Math.min(...gaps) > SHARE_REPAINT_MS, `no repaint follows another within ${SHARE_REPAINT_MS} ms`);
});

test('a dot scrolled off screen stops, and steps again once it is back; a redraw\'s dot is watched instead', async (t) => {
  const { Observer, made } = fakeObservers();
  const { clock, pulses } = page({ Observer });
  t.after(() => pulses.stop());
  const [screen] = made;
  assert.ok(screen.targets.has(blink()), 'the shown dot is watched');
  assert.equal(clock.running.size, 1, 'not reported yet: it counts as on screen');

  screen.report(blink(), false);
  assert.equal(clock.running.size, 0, 'scrolled out: no timer');
  screen.report(blink(), true);
  assert.equal(clock.running.size, 1, 'back on screen');
  clock.advance(700);
  assert.ok(near(blink().style.opacity, 0.3), 'on its curve: the time since it started again');

  const old = blink();
  $('ovRhythm').innerHTML = '<span class="sr-livedot sr-blink"></span>';
  await observed();
  assert.ok(screen.targets.has(blink()) && !screen.targets.has(old), 'the new dot is watched, the gone one no more');
});

test('a change due soon is shown with the page\'s own repaint and not written again by the timer', async (t) => {
  const { clock, pulses } = page();
  t.after(() => pulses.stop());
  const writes = [];
  const observer = new window.MutationObserver((records) => writes.push(...records));
  observer.observe(blink(), { attributes: true, attributeFilter: ['style'] });
  t.after(() => observer.disconnect());
  const first = levelChanges(sampleAt, 2)[0].at * 1400;

  clock.advance(first - SHARE_REPAINT_MS - 10);
  pulses.stepAhead();
  assert.equal(blink().style.opacity, '1', 'a change further off waits for its time');
  clock.advance(20);
  pulses.stepAhead();
  const ahead = blink().style.opacity;
  assert.ok(near(ahead, 0.65), `the next change's value at once (${ahead})`);
  await observed();
  writes.length = 0;
  clock.advance(SHARE_REPAINT_MS);
  await observed();
  assert.equal(blink().style.opacity, ahead);
  assert.equal(writes.length, 0, 'the timer\'s own change wrote nothing');
  clock.advance(first * 2);
  await observed();
  assert.equal(writes.length, 1, 'the change after it is written as ever');
});

test('a redraw\'s new element takes the running step at once; text and markup without pulses are no redraw', async (t) => {
  const { clock, pulses } = page();
  t.after(() => pulses.stop());
  clock.advance(350);
  const step = blink().style.opacity;
  $('ovRhythm').innerHTML = '<span class="sr-livedot sr-blink"></span><span class="sr-nowt">5m</span>';
  await observed();
  assert.equal(blink().style.opacity, step);
  assert.equal(clock.running.size, 1, 'the same pulse runs on');

  let queries = 0;
  const query = document.querySelectorAll.bind(document);
  document.querySelectorAll = (selector) => { queries += 1; return query(selector); };
  document.querySelector('.sr-nowt').textContent = '6m';
  document.body.insertAdjacentHTML('beforeend', '<div class="tip"><b>2h 5m</b></div>');
  await observed();
  assert.equal(queries, 0, 'the once-a-second text and a tooltip leave the pulses alone');
});

test('the rings spread and fade half a cycle apart; reduced motion keeps them and the graph dot still', async (t) => {
  const { clock, pulses, overview, graphs } = page();
  t.after(() => pulses.stop());
  overview.hidden = true;
  graphs.hidden = false;
  await observed();
  const [a, b] = document.querySelectorAll('.sa-ping');
  assert.ok(near(a.style.transform.slice(6, -1), 0.8), 'the first ring starts small');
  assert.ok(near(a.style.opacity, 0.5));
  assert.ok(Number(b.style.opacity) > 0 && Number(b.style.opacity) < 0.5, 'the second is half way out');
  clock.advance(1900 * 15 / 16);
  assert.ok(Number(a.style.transform.slice(6, -1)) > 4.3 && Number(a.style.opacity) < 0.01, 'fully out by the last step');

  const still = page({ reduced: true });
  t.after(() => still.pulses.stop());
  still.overview.hidden = true;
  still.graphs.hidden = false;
  await observed();
  assert.equal(still.clock.running.size, 0);
});
