import test, { mock } from 'node:test';
import assert from 'node:assert/strict';
import { countDur, countUp, playWelcome, readReducedMotion, revealPanel } from '../src/anim.js';
import { loadPage, manualFrames } from '../testkit/page.js';

import { $ } from '../../shared/dom.js';

function counter(text, cls = 'mt-count') {
  const el = document.createElement('div');
  el.className = cls;
  el.textContent = text;
  return el;
}

test('count-ups', async (t) => {
  let frames;
  t.beforeEach(() => {
    loadPage();
    readReducedMotion();
    frames = manualFrames();
    mock.timers.enable({ apis: ['setTimeout'] });
  });
  t.afterEach(() => { mock.timers.reset(); frames.stop(); });

  await t.test('counts from zero with its suffix, eased, and stops at the end', () => {
    const el = counter('42%');
    countUp(el, 900);
    assert.equal(el.textContent, '0%');
    frames.run(1000);
    assert.equal(el.textContent, '0%');
    frames.run(1450); // p = 0.5, eased 0.875
    assert.equal(el.textContent, '37%');
    frames.run(1900);
    assert.equal(el.textContent, '42%');
    assert.equal(frames.pending, 0);
  });

  await t.test('text without leading digits stays; zero does not animate', () => {
    for (const text of ['—', '', 'x12']) {
      const el = counter(text);
      countUp(el, 900);
      assert.equal(el.textContent, text);
    }
    const zero = counter('0 breaks');
    countUp(zero, 900);
    assert.equal(zero.textContent, '0 breaks');
    assert.equal(frames.pending, 0);
  });

  await t.test('the safety timer sets the final text when frames stall', () => {
    const el = counter('128');
    const dur = counter('', 'mt-countdur');
    dur.dataset.sec = '5400';
    countUp(el, 900);
    countDur(dur, 900);
    mock.timers.tick(1099);
    assert.equal(el.textContent, '0');
    mock.timers.tick(1);
    assert.equal(el.textContent, '128');
    assert.equal(dur.textContent, '1h 30m');
  });

  await t.test('a redraw during the count keeps its newer value', () => {
    for (const stall of [false, true]) {
      const el = counter('1000');
      countUp(el, 900);
      frames.run(1000);
      frames.run(1200);
      el.textContent = '957'; // the usage reload lands
      if (!stall) frames.run(1500);
      mock.timers.tick(1100);
      frames.run(2000);
      assert.equal(el.textContent, '957', stall ? 'frames stalled' : 'frames running');
    }
    const dur = counter('0m', 'mt-countdur');
    dur.setAttribute('data-sec', '5400');
    countDur(dur, 900);
    frames.run(1000);
    dur.textContent = '2h 0m';
    mock.timers.tick(1100);
    assert.equal(dur.textContent, '2h 0m');
  });

  await t.test('a duration counts through fmtLong texts to its end', () => {
    const el = counter('', 'mt-countdur');
    el.dataset.sec = '5400';
    countDur(el, 900);
    frames.run(0);
    assert.equal(el.textContent, '0m');
    frames.run(450);
    assert.equal(el.textContent, '1h 18m');
    frames.run(900);
    assert.equal(el.textContent, '1h 30m');
    const bad = counter('keep', 'mt-countdur');
    bad.dataset.sec = 'n/a';
    countDur(bad, 900);
    assert.equal(bad.textContent, 'keep');
    const zero = counter('', 'mt-countdur');
    zero.dataset.sec = '0';
    countDur(zero, 900);
    assert.equal(zero.textContent, '0m');
  });
});

test('revealPanel', async (t) => {
  t.afterEach(() => mock.timers.reset());

  await t.test('cards rise in turn, rings and bars reach their targets by timers', () => {
    loadPage();
    readReducedMotion();
    mock.timers.enable({ apis: ['setTimeout'] });
    const panel = document.querySelector('[data-panel="overview"]');
    panel.innerHTML = '<div class="mt-card"></div><div class="mt-hero"></div>'
      + '<svg><circle class="mt-gring" stroke-dasharray="389" stroke-dashoffset="100"/><circle class="mt-gring" stroke-dashoffset="5"/></svg>'
      + '<div class="mt-bb"></div><div class="mt-bb"></div><div class="mt-count">7</div>';
    revealPanel('overview');
    const [card, hero] = panel.querySelectorAll('.mt-card, .mt-hero');
    assert.match(card.style.animation, /mtRise/);
    assert.equal(hero.style.animationDelay, '45ms');
    const [ring, noArray] = panel.querySelectorAll('.mt-gring');
    assert.equal(ring.style.strokeDashoffset, '389');
    assert.equal(noArray.style.strokeDashoffset, '');
    const bars = panel.querySelectorAll('.mt-bb');
    assert.equal(bars[1].style.transform, 'scaleY(0)');
    assert.equal(bars[1].style.transitionDelay, '40ms');
    mock.timers.tick(30);
    assert.equal(ring.style.strokeDashoffset, '100');
    assert.equal(bars[1].style.transform, 'scaleY(1)');
    assert.equal(panel.querySelector('.mt-count').textContent, '0');
    revealPanel('no-such-panel');
  });

  await t.test('reduced motion: nothing moves and counters show their end at once', () => {
    loadPage({ reducedMotion: true });
    readReducedMotion();
    const panel = document.querySelector('[data-panel="overview"]');
    panel.innerHTML = '<div class="mt-card"></div><div class="mt-bb"></div><div class="mt-gv">42%</div>'
      + '<div class="mt-countdur" data-sec="5400"></div>';
    revealPanel('overview');
    assert.equal(panel.querySelector('.mt-card').style.animation, '');
    assert.equal(panel.querySelector('.mt-bb').style.transform, '');
    assert.equal(panel.querySelector('.mt-gv').textContent, '42%');
    assert.equal(panel.querySelector('.mt-countdur').textContent, '1h 30m');
    loadPage();
    readReducedMotion();
  });
});

test('welcome splash', async (t) => {
  t.beforeEach(() => { loadPage(); mock.timers.enable({ apis: ['setTimeout'] }); });
  t.afterEach(() => mock.timers.reset());

  await t.test('shows, fades at 1700 ms and hides at 2300 ms', () => {
    const w = $('welcome');
    playWelcome();
    assert.equal(w.hidden, false);
    assert.equal(w.classList.contains('play'), true);
    mock.timers.tick(1699);
    assert.equal(w.classList.contains('gone'), false);
    mock.timers.tick(1);
    assert.equal(w.classList.contains('gone'), true);
    mock.timers.tick(599);
    assert.equal(w.hidden, false);
    mock.timers.tick(1);
    assert.equal(w.hidden, true);
  });

  await t.test('a second play restarts both timers', () => {
    const w = $('welcome');
    playWelcome();
    mock.timers.tick(1000);
    playWelcome();
    mock.timers.tick(1699);
    assert.equal(w.classList.contains('gone'), false, 'the first fade was cancelled');
    mock.timers.tick(1);
    assert.equal(w.classList.contains('gone'), true);
    mock.timers.tick(599);
    assert.equal(w.hidden, false, 'the first hide was cancelled');
    mock.timers.tick(1);
    assert.equal(w.hidden, true);
  });
});
