// A pill page in jsdom with a fake engine state and a fake window.fs, for the face's tests.
import { readFileSync } from 'node:fs';
import { JSDOM } from 'jsdom';
import { createFace } from '../src/face/face.js';

const html = readFileSync(new URL('../index.html', import.meta.url), 'utf8');

export function makeState(over = {}) {
  return {
    t: 0, onBreak: false, restElapsed: 0, curIdle: 0, brkSec: 120, nag: 30,
    ring: false, breakCountdown: false, theme: 'dark', warn: 12, brk: 2, show: {},
    ...over,
  };
}

// The engine's progress towards `nag`, kept within 4 and 100.
const pct = (S) => Math.min(100, Math.max(4, (S.t / (S.nag * 60)) * 100));

export function makePill({ S = makeState(), stage = 'fresh', fs: fsOver = {} } = {}) {
  const dom = new JSDOM(html, { pretendToBeVisual: true }); // a shown window: document.hidden is false
  const doc = dom.window.document;
  const calls = [];
  const record = (name) => (...args) => { calls.push([name, ...args]); return Promise.resolve(null); };
  const fs = {
    resize: record('resize'),
    menuOpenFit: record('menuOpenFit'),
    menuCloseFit: record('menuCloseFit'),
    menuResizeFit: record('menuResizeFit'),
    cursorInside: () => Promise.resolve(true),
    openDashboard: record('openDashboard'),
    checkForUpdates: record('checkForUpdates'),
    hidePill: record('hidePill'),
    installUpdate: record('installUpdate'),
    pendingUpdate: () => Promise.resolve(null),
    updateMode: () => Promise.resolve('self'),
    saveConfig: (o) => { calls.push(['saveConfig', structuredClone(o)]); return Promise.resolve({}); },
    ...fsOver,
  };
  const frames = [];
  // Interval timers on a clock of the test's own: advance(ms) runs every step that falls due.
  const clock = { ms: 0, next: 1, running: new Map() };
  const timers = {
    setInterval: (fn, every) => { clock.running.set(clock.next, { fn, every, due: clock.ms + every }); return clock.next++; },
    clearInterval: (id) => clock.running.delete(id),
    setTimeout: (fn, wait) => {
      const id = clock.next++;
      clock.running.set(id, { fn: () => { clock.running.delete(id); fn(); }, every: 0, wait, due: clock.ms + wait });
      return id;
    },
    clearTimeout: (id) => clock.running.delete(id),
  };
  const pill = {
    dom, doc, S, fs, calls, frames, stage, clock,
    advance(ms) {
      const end = clock.ms + ms;
      for (;;) {
        const due = [...clock.running.values()].sort((a, b) => a.due - b.due)[0];
        if (!due || due.due > end) break;
        clock.ms = due.due;
        if (due.every) due.due += due.every;
        due.fn();
      }
      clock.ms = end;
    },
    $: (id) => doc.getElementById(id),
    flushFrames() { frames.splice(0).forEach((fn) => fn()); },
    click(el, init = {}) {
      el.dispatchEvent(new dom.window.MouseEvent('click', { bubbles: true, ...init }));
    },
    key(el, key) {
      el.dispatchEvent(new dom.window.KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    },
    named: (name) => calls.filter((c) => c[0] === name),
  };
  pill.face = createFace({
    doc, S, fs,
    stageOf: () => (S.onBreak ? 'rest' : pill.stage),
    pct: () => pct(S),
    saveCfg: record('saveCfg'),
    nextFrame: (fn) => frames.push(fn),
    now: () => 1700000000000,
    random: () => 0.5,
    timers,
    clock: () => clock.ms,
  });
  return pill;
}

// Lets pending promise callbacks run.
export const settle = () => new Promise((resolve) => setImmediate(resolve));
