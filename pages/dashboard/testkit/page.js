// Loads the real dashboard markup into jsdom and points the page globals at it.
import { readFileSync } from 'node:fs';
import { JSDOM } from 'jsdom';

const html = readFileSync(new URL('../dashboard.html', import.meta.url), 'utf8')
  .replace('<script src="dashboard.js"></script>', '');

export function loadPage({ reducedMotion = false } = {}) {
  const dom = new JSDOM(html);
  const w = dom.window;
  w.matchMedia = (q) => ({ matches: reducedMotion && q === '(prefers-reduced-motion: reduce)', media: q });
  Object.assign(globalThis, {
    window: w, document: w.document, getComputedStyle: w.getComputedStyle.bind(w), matchMedia: w.matchMedia,
  });
  return dom;
}

// Animation frames run only when the test says so.
export function manualFrames() {
  let queue = [];
  globalThis.requestAnimationFrame = (fn) => { queue.push(fn); return queue.length; };
  return {
    run(ts) {
      const q = queue;
      queue = [];
      for (const fn of q) fn(ts);
    },
    get pending() { return queue.length; },
    stop() { delete globalThis.requestAnimationFrame; },
  };
}

export function click(el) {
  el.dispatchEvent(new el.ownerDocument.defaultView.MouseEvent('click', { bubbles: true, button: 0 }));
}
