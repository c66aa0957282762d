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

function noTransition(el, set) {
  el.style.transition = 'none';
  set();
  reflow(el);
}

export function revealPanel(id) {
  const panel = [...document.querySelectorAll('[data-panel]')].find((p) => p.dataset.panel === id);
  if (!panel) return;
  if (!REDUCED) {
    panel.querySelectorAll('.mt-card, .mt-hero, .mt-mstrip').forEach((el, i) => {
      el.style.animation = 'none';
      reflow(el);
      el.style.animation = 'mtRise .5s cubic-bezier(.16,1,.3,1) both';
      el.style.animationDelay = `${i * 45}ms`;
    });
    [...panel.querySelectorAll('.mt-gring')]
      .filter((c) => c.hasAttribute('stroke-dashoffset') && c.hasAttribute('stroke-dasharray'))
      .forEach((c, i) => {
        const target = c.getAttribute('stroke-dashoffset');
        noTransition(c, () => { c.style.strokeDashoffset = c.getAttribute('stroke-dasharray'); });
        c.style.transition = '';
        c.style.transitionDelay = `${i * 90}ms`;
        setTimeout(() => { c.style.strokeDashoffset = target; }, 30);
      });
    panel.querySelectorAll('.mt-bb, .mt-vbb').forEach((b, i) => {
      noTransition(b, () => { b.style.transform = 'scaleY(0)'; });
      b.style.transition = '';
      b.style.transitionDelay = `${i * 40}ms`;
      setTimeout(() => { b.style.transform = 'scaleY(1)'; }, 30);
    });
    panel.querySelectorAll('.mt-aline').forEach((path) => {
      const L = typeof path.getTotalLength === 'function' ? path.getTotalLength() : 0;
      if (!L) return;
      noTransition(path, () => {
        path.style.strokeDasharray = `${L}`;
        path.style.strokeDashoffset = `${L}`;
      });
      path.style.transition = 'stroke-dashoffset .9s ease-out';
      setTimeout(() => { path.style.strokeDashoffset = '0'; }, 30);
    });
    panel.querySelectorAll('.mt-afill').forEach((path) => {
      noTransition(path, () => { path.style.opacity = '0'; });
      path.style.transition = 'opacity .7s ease-out';
      setTimeout(() => { path.style.opacity = '1'; }, 140);
    });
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
