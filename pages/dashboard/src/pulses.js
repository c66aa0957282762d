// The dashboard's endless pulses: the Recent Sessions live dot, the Graphs live point's dot and its
// two rings, and the update card's dot. Each is sampled from the keyframes its CSS animation had
// and stepped by a script timer (a CSS animation repaints at 60 Hz however slowly it changes). A
// kind runs only while the window shows and one of its elements is outside every hidden part of
// the page; the views redraw their markup freely, and the elements are found again after each
// redraw.
import {
  createLevelPulse, createPulse, easeOut, levelsPerHalf, repaintGroup, sampleAt, sampleOneWay, sharedTimers,
  stepsPerCycle, writeStyle,
} from '../../shared/pulse.js';
import { REDUCED } from './anim.js';

const fixed = (n, digits) => n.toFixed(digits);
const fade = (el, { opacity }) => { writeStyle(el, 'opacity', fixed(opacity, 3)); };

// Every step of a pulse is a repaint of the window, which costs about the same whatever its size, so
// the two small dots change no more often than still reads as a blink. Each shows a few even values
// of its fade, changing where the curve crosses from one to the next (no change bigger than the
// biggest of the 8 px Recent Sessions dot stepped 6 times a cycle), and the two change together
// where their changes come close (they are often on screen together). The Graphs point and its
// spreading rings step at even times, 16 times a cycle (about every 119 ms) on one timer: fewer show
// the rings jumping outwards.
const BLINK_STEPS = 6;
const DOT_STEP_MS = 1400 / BLINK_STEPS;
export const PULSE_KINDS = [
  {
    selector: '.sr-blink', keyframes: { opacity: [1, 0.3] }, periodMs: 1400, paint: fade,
    levels: levelsPerHalf(1400, { steps: BLINK_STEPS }),
  },
  {
    selector: '.mt-updot', keyframes: { opacity: [1, 0.45] }, periodMs: 1900, paint: fade,
    levels: levelsPerHalf(1900, { steps: 1900 / DOT_STEP_MS }),
  },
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

// Whether el is in a shown part of the page: no hidden ancestor (tab panels and the update card hide
// that way). Whether it is on screen (not scrolled out of the main column or the strip) is the
// intersection observer's answer, below.
const shown = (el) => el.closest('[hidden]') === null;

// Mutations that may add, remove, show or hide a pulsing element. Text written into a span, or a
// tooltip drawn under the pointer, is none: only the changed subtree is searched, not the page.
const ANY_PULSE = PULSE_KINDS.map((kind) => kind.selector).join(',');
const holdsPulse = (node) => node.nodeType === 1 && (node.matches(ANY_PULSE) || node.querySelector(ANY_PULSE) !== null);
const reshapes = (records) => records.some((r) => r.type === 'attributes'
  || [...r.addedNodes, ...r.removedNodes].some(holdsPulse));

/**
 * Runs the pulses of doc, the kinds of one rate on one timer. timers and now as createPulse takes
 * them; reduced(): whether motion is reduced; Observer: an IntersectionObserver class (none: every
 * element counts as on screen). Answers { sync, stop, stepAhead } (sync: look again now;
 * stepAhead: see below).
 */
export function startPulses(doc = document, {
  timers = globalThis, now, reduced = () => REDUCED, Observer = doc.defaultView.IntersectionObserver,
} = {}) {
  // Kinds stepped at even times with the same step share one timer; the level kinds share repaints.
  const shared = sharedTimers(timers);
  const group = repaintGroup();
  const clock = now ? { now } : {};
  const runs = PULSE_KINDS.map((kind) => {
    const run = { kind, found: [], els: [], phase: 0, values: null };
    const { keyframes, periodMs } = kind;
    run.pulse = kind.levels
      ? createLevelPulse({
        keyframes, periodMs, levels: kind.levels, timers, group, ...clock,
        frame: (values) => {
          run.values = values;
          paintAll(run);
        },
      })
      : createPulse({
        keyframes, periodMs, steps: kind.steps, timers: shared, ...clock,
        frame: (_values, phase) => {
          run.phase = phase;
          paintAll(run);
        },
      });
    return run;
  });

  // Each element at the level shown, or at the pulse's phase less its own lag.
  function paintAll(run) {
    const { kind } = run;
    if (kind.levels) {
      for (const el of run.els) kind.paint(el, run.values);
      return;
    }
    const sample = kind.sample ?? sampleAt;
    for (const el of run.els) kind.paint(el, sample(kind.keyframes, (run.phase + (kind.lag?.(el) ?? 0)) % 1));
  }

  // Boxes the intersection observer last reported off screen; one not reported yet counts as on
  // screen, so that a redraw's new dot takes the step at once. A chart's shapes are watched through
  // their chart: this engine reported the Graphs point and rings as off screen while they showed.
  const offScreen = new WeakSet();
  const boxOf = (el) => el.ownerSVGElement ?? el;
  const watched = new Set();
  const onScreen = typeof Observer === 'function' ? new Observer((entries) => {
    for (const entry of entries) {
      if (entry.isIntersecting) offScreen.delete(entry.target);
      else offScreen.add(entry.target);
    }
    settle();
  }) : null;

  // Watches exactly the boxes found now.
  function watch(found) {
    if (!onScreen) return;
    for (const el of watched) {
      if (found.has(el)) continue;
      onScreen.unobserve(el);
      watched.delete(el);
    }
    for (const el of found) {
      if (watched.has(el)) continue;
      onScreen.observe(el);
      watched.add(el);
    }
  }

  // Starts, repaints or stops each kind for the elements found, as far as they are on screen.
  function settle() {
    for (const run of runs) {
      run.els = run.found.filter((el) => !offScreen.has(boxOf(el)));
      if (!run.els.length) {
        run.pulse.stop();
      } else if (run.pulse.running) {
        paintAll(run); // a redraw's new elements take the current step at once
      } else {
        run.pulse.start();
      }
    }
  }

  function sync() {
    const visible = !doc.hidden;
    const found = new Set();
    for (const run of runs) {
      const wanted = visible && !(run.kind.motion && reduced());
      run.found = wanted ? [...doc.querySelectorAll(run.kind.selector)].filter(shown) : [];
      for (const el of run.found) found.add(boxOf(el));
    }
    watch(found);
    settle();
  }

  // The page calls it when it is about to repaint anyway (the once-a-second live text): each running
  // kind stepped at even times shows its next step now, and each level kind its next change when
  // that is due within SHARE_REPAINT_MS. The pulse's own wake then writes the values already shown
  // and costs no repaint of its own, so the second's text and that step share one.
  function stepAhead() {
    for (const run of runs) {
      if (!run.pulse.running || run.kind.levels) continue;
      const steps = run.kind.steps ?? stepsPerCycle(run.kind.periodMs);
      run.phase = ((run.phase * steps + 1) % steps) / steps;
      paintAll(run);
    }
    group.pullAhead();
  }

  const observer = new doc.defaultView.MutationObserver((records) => {
    if (reshapes(records)) sync();
  });
  observer.observe(doc.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['hidden'] });
  doc.addEventListener('visibilitychange', sync);
  sync();

  return {
    sync,
    stepAhead,
    stop() {
      observer.disconnect();
      onScreen?.disconnect();
      doc.removeEventListener('visibilitychange', sync);
      for (const run of runs) run.pulse.stop();
    },
  };
}
