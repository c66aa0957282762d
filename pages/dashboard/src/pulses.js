// The dashboard's endless pulses: the Recent Sessions live dot, the Graphs live point's dot and its
// two rings, and the update card's dot. Each kind is one pulse stepped by a script timer a few times
// a cycle (a CSS animation repaints at 60 Hz however slowly it changes), sampled from the
// keyframes its CSS animation had. A kind runs only while the window shows and one of its elements
// is outside every hidden part of the page; the views redraw their markup freely, and the elements
// are found again after each redraw.
import { createPulse, easeOut, sampleAt, sampleOneWay, sharedTimers, writeStyle } from '../../shared/pulse.js';
import { REDUCED } from './anim.js';

const fixed = (n, digits) => n.toFixed(digits);
const fade = (el, { opacity }) => { writeStyle(el, 'opacity', fixed(opacity, 3)); };

// selector -> how it pulses. `motion`: drawn only when the user has not asked for reduced motion.
// The 1.9 s kinds take 16 steps a cycle, so that every kind steps about every 117-119 ms and all
// share one timer (one repaint) whichever of them show.
export const PULSE_KINDS = [
  { selector: '.sr-blink', keyframes: { opacity: [1, 0.3] }, periodMs: 1400, paint: fade },
  { selector: '.mt-updot', keyframes: { opacity: [1, 0.45] }, periodMs: 1900, steps: 16, paint: fade },
  { selector: '.sa-livedot', keyframes: { opacity: [1, 0.5] }, periodMs: 1900, steps: 16, paint: fade, motion: true },
  {
    // Two rings spread out and fade, the second half a cycle behind the first.
    selector: '.sa-ping',
    keyframes: { scale: [0.8, 4.4], opacity: [0.5, 0] },
    periodMs: 1900,
    steps: 16,
    sample: (keyframes, phase) => sampleOneWay(keyframes, phase, easeOut),
    lag: (el) => (el.classList.contains('b') ? 0.5 : 0),
    paint: (el, { scale, opacity }) => {
      writeStyle(el, 'transform', `scale(${fixed(scale, 4)})`);
      writeStyle(el, 'opacity', fixed(opacity, 3));
    },
    motion: true,
  },
];

// Whether anyone could see el: no hidden ancestor (tab panels and the update card hide that way).
const shown = (el) => el.closest('[hidden]') === null;

// Mutations that may add, remove, show or hide a pulsing element. Text written into a span, or a
// tooltip drawn under the pointer, is none: only the changed subtree is searched, not the page.
const ANY_PULSE = PULSE_KINDS.map((kind) => kind.selector).join(',');
const holdsPulse = (node) => node.nodeType === 1 && (node.matches(ANY_PULSE) || node.querySelector(ANY_PULSE) !== null);
const reshapes = (records) => records.some((r) => r.type === 'attributes'
  || [...r.addedNodes, ...r.removedNodes].some(holdsPulse));

/**
 * Runs the pulses of doc, the kinds of one rate on one timer. timers and now as createPulse takes
 * them; reduced(): whether motion is reduced. Answers { sync, stop } (sync: look again now).
 */
export function startPulses(doc = document, { timers = globalThis, now, reduced = () => REDUCED } = {}) {
  // The update card's dot and a panel's pulse change in the same repaint.
  const shared = sharedTimers(timers);
  const runs = PULSE_KINDS.map((kind) => {
    const run = { kind, els: [], phase: 0 };
    run.pulse = createPulse({
      keyframes: kind.keyframes,
      periodMs: kind.periodMs,
      ...(kind.steps ? { steps: kind.steps } : {}),
      timers: shared,
      ...(now ? { now } : {}),
      frame: (_values, phase) => {
        run.phase = phase;
        paintAll(run);
      },
    });
    return run;
  });

  // Each element at the pulse's phase, less its own lag.
  function paintAll(run) {
    const { kind } = run;
    const sample = kind.sample ?? sampleAt;
    for (const el of run.els) kind.paint(el, sample(kind.keyframes, (run.phase + (kind.lag?.(el) ?? 0)) % 1));
  }

  function sync() {
    const visible = !doc.hidden;
    for (const run of runs) {
      const wanted = visible && !(run.kind.motion && reduced());
      run.els = wanted ? [...doc.querySelectorAll(run.kind.selector)].filter(shown) : [];
      if (!run.els.length) {
        run.pulse.stop();
      } else if (run.pulse.running) {
        paintAll(run); // a redraw's new elements take the current step at once
      } else {
        run.pulse.start();
      }
    }
  }

  const observer = new doc.defaultView.MutationObserver((records) => {
    if (reshapes(records)) sync();
  });
  observer.observe(doc.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['hidden'] });
  doc.addEventListener('visibilitychange', sync);
  sync();

  return {
    sync,
    stop() {
      observer.disconnect();
      doc.removeEventListener('visibilitychange', sync);
      for (const run of runs) run.pulse.stop();
    },
  };
}
