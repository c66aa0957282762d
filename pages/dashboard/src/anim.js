// Entrance animations of a tab's panel and the welcome splash. Every animated value reaches its
// final state by a timer, so a stalled frame loop never leaves anything half drawn.
import { fmtLong } from './format.js';

export let REDUCED = false;

// Read once, when the script loads.
export function readReducedMotion() {
  REDUCED = Boolean(globalThis.matchMedia?.('(prefers-reduced-motion: reduce)')?.matches);
}

const COUNT_MS = 900;
const SAFETY_MS = 200;
const reflow = (el) => void el.getBoundingClientRect();
const frame = (fn) => (globalThis.requestAnimationFrame ?? ((f) => setTimeout(() => f(performance.now()), 16)))(fn);
const easeOut = (p) => 1 - (1 - p) ** 3;

// Shared by both count-ups: draws text(e) per frame, e the eased progress, and the final text by a
// timer whatever the frames did. A redraw that writes the element meanwhile holds the newer value
// (the usage reload often lands while a tab's entrance still counts), so the count stops there.
function countWith(el, ms, text) {
  let t0 = null;
  let done = false;
  let written = el.textContent;
  const write = (s) => {
    el.textContent = s;
    written = s;
  };
  const overtaken = () => el.textContent !== written;
  const finish = () => {
    done = true;
    if (!overtaken()) write(text(1));
  };
  const step = (ts) => {
    if (done) return;
    if (overtaken()) {
      done = true;
      return;
    }
    if (t0 === null) t0 = ts;
    const p = Math.min(1, (ts - t0) / ms);
    if (p >= 1) return finish();
    write(text(easeOut(p)));
    frame(step);
  };
  frame(step);
  setTimeout(() => { if (!done) finish(); }, ms + SAFETY_MS);
}

export function countUp(el, ms = COUNT_MS) {
  const m = /^(\d+)([\s\S]*)$/.exec(el.textContent ?? '');
  if (!m) return;
  const n = Number(m[1]);
  const suffix = m[2];
  if (n === 0 || REDUCED) {
    el.textContent = `${n}${suffix}`;
    return;
  }
  el.textContent = `0${suffix}`;
  countWith(el, ms, (e) => `${Math.round(n * e)}${suffix}`);
}

export function countDur(el, ms = COUNT_MS) {
  const sec = parseInt(el.getAttribute('data-sec') ?? '', 10);
  if (Number.isNaN(sec)) return;
  if (sec === 0 || REDUCED) {
    el.textContent = fmtLong(sec);
    return;
  }
  countWith(el, ms, (e) => fmtLong(Math.round(sec * e)));
}

const ARC_MS = 30;
const FILL_MS = 140;

// Every start state is written first, then the engine restyles once, then everything is set going:
// a restyle per card, ring and bar would lay the page out once for each.
export function revealPanel(id) {
  const panel = [...document.querySelectorAll('[data-panel]')].find((p) => p.dataset.panel === id);
  if (!panel) return;
  if (!REDUCED) {
    const rising = [...panel.querySelectorAll('.mt-card, .mt-hero, .mt-mstrip')];
    const rings = [...panel.querySelectorAll('.mt-gring')]
      .filter((c) => c.hasAttribute('stroke-dashoffset') && c.hasAttribute('stroke-dasharray'))
      .map((c) => [c, c.getAttribute('stroke-dashoffset')]);
    const bars = [...panel.querySelectorAll('.mt-bb, .mt-vbb')];
    // Lengths are read before anything is written (a read after a write lays the page out).
    const lines = [...panel.querySelectorAll('.mt-aline')]
      .map((path) => [path, typeof path.getTotalLength === 'function' ? path.getTotalLength() : 0])
      .filter(([, L]) => L);
    const fills = [...panel.querySelectorAll('.mt-afill')];

    for (const el of rising) el.style.animation = 'none';
    for (const [c] of rings) {
      c.style.transition = 'none';
      c.style.strokeDashoffset = c.getAttribute('stroke-dasharray');
    }
    for (const b of bars) {
      b.style.transition = 'none';
      b.style.transform = 'scaleY(0)';
    }
    for (const [path, L] of lines) {
      path.style.transition = 'none';
      path.style.strokeDasharray = `${L}`;
      path.style.strokeDashoffset = `${L}`;
    }
    for (const path of fills) {
      path.style.transition = 'none';
      path.style.opacity = '0';
    }
    reflow(panel);

    rising.forEach((el, i) => {
      el.style.animation = 'mtRise .5s cubic-bezier(.16,1,.3,1) both';
      el.style.animationDelay = `${i * 45}ms`;
    });
    rings.forEach(([c, target], i) => {
      c.style.transition = '';
      c.style.transitionDelay = `${i * 90}ms`;
      setTimeout(() => { c.style.strokeDashoffset = target; }, ARC_MS);
    });
    bars.forEach((b, i) => {
      b.style.transition = '';
      b.style.transitionDelay = `${i * 40}ms`;
      setTimeout(() => { b.style.transform = 'scaleY(1)'; }, ARC_MS);
    });
    for (const [path] of lines) {
      path.style.transition = 'stroke-dashoffset .9s ease-out';
      setTimeout(() => { path.style.strokeDashoffset = '0'; }, ARC_MS);
    }
    for (const path of fills) {
      path.style.transition = 'opacity .7s ease-out';
      setTimeout(() => { path.style.opacity = '1'; }, FILL_MS);
    }
  }
  panel.querySelectorAll('.mt-gv, .mt-gv2, .mt-count').forEach((el) => countUp(el, COUNT_MS));
  panel.querySelectorAll('.mt-countdur').forEach((el) => countDur(el, COUNT_MS));
}

const splash = { fade: null, hide: null };

export function playWelcome() {
  const el = document.getElementById('welcome');
  if (!el) return;
  el.hidden = false;
  el.classList.remove('gone', 'play');
  reflow(el);
  el.classList.add('play');
  clearTimeout(splash.fade);
  clearTimeout(splash.hide);
  splash.fade = setTimeout(() => el.classList.add('gone'), 1700);
  splash.hide = setTimeout(() => { el.hidden = true; }, 2300);
}
