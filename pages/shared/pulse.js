// Endless pulses stepped by a script timer instead of a CSS animation. A CSS animation repaints at
// the display's 60 Hz however slowly it changes, and each repaint costs about the same across the
// processes whatever its size; a timer at a rate chosen for the pulse's speed, sampling the same
// keyframe curve, shows the same pulse for a third of the repaints or fewer.
import bezier from 'bezier-easing';

// The curves of the CSS keywords ease-in-out and ease-out.
export const easeInOut = bezier(0.42, 0, 0.58, 1);
export const easeOut = bezier(0, 0, 0.58, 1);

// Changes a second for a pulse of this period: a fast one (under a second a cycle) needs about 20
// to keep its shape, a slow one about 10.
export const FAST_RATE = 20;
export const SLOW_RATE = 10;
export function stepRate(periodMs) {
  return periodMs < 1000 ? FAST_RATE : SLOW_RATE;
}

// A there-and-back pulse: every property at its rest value at 0% and 100% and at its peak at 50%,
// each half eased, as `@keyframes { 0%, 100% { rest } 50% { peak } }` with a timing function runs it.
// keyframes: { name: [rest, peak] }; phase: 0 to 1 through one cycle. Answers { name: value }.
export function sampleAt(keyframes, phase, ease = easeInOut) {
  const outward = phase < 0.5;
  const progress = ease(outward ? phase * 2 : phase * 2 - 1);
  const values = {};
  for (const [name, [rest, peak]] of Object.entries(keyframes)) {
    values[name] = outward ? rest + (peak - rest) * progress : peak + (rest - peak) * progress;
  }
  return values;
}

// A one-way pulse: every property from its first value to its last through the cycle, eased, then
// back to the first at once, as `@keyframes { from { first } to { last } }` runs endlessly.
// keyframes: { name: [first, last] }; phase: 0 to 1 through one cycle.
export function sampleOneWay(keyframes, phase, ease = easeInOut) {
  const progress = ease(phase);
  const values = {};
  for (const [name, [first, last]] of Object.entries(keyframes)) values[name] = first + (last - first) * progress;
  return values;
}

/**
 * One pulse: while started, frame(values) runs at `rate` changes a second with the curve sampled at
 * the time since start, and the phase (0 to 1) beside them. keyframes as for sampleAt; periodMs: one
 * cycle; sample(keyframes, phase): the curve's shape (sampleAt, or a one-way sampler); timers:
 * { setInterval, clearInterval }; now(): milliseconds.
 */
export function createPulse({
  keyframes, periodMs, frame, rate = stepRate(periodMs), sample = sampleAt,
  now = () => performance.now(), timers = globalThis,
}) {
  let timer = null;
  let startedAt = 0;
  const step = () => {
    const phase = ((now() - startedAt) % periodMs) / periodMs;
    frame(sample(keyframes, phase), phase);
  };
  return {
    start() {
      if (timer !== null) return;
      startedAt = now();
      step();
      timer = timers.setInterval(step, 1000 / rate);
    },
    stop() {
      if (timer === null) return;
      timers.clearInterval(timer);
      timer = null;
    },
    get running() {
      return timer !== null;
    },
  };
}

/**
 * Interval timers over `timers` with one real timer per interval length: pulses started on these
 * step together, so the page repaints once for all of them instead of once for each.
 */
export function sharedTimers(timers = globalThis) {
  const groups = new Map(); // interval -> { id, steps: Map(handle -> fn) }
  let next = 1;
  return {
    setInterval(fn, every) {
      let group = groups.get(every);
      if (!group) {
        const steps = new Map();
        group = { steps, id: timers.setInterval(() => { for (const step of [...steps.values()]) step(); }, every) };
        groups.set(every, group);
      }
      group.steps.set(next, fn);
      return next++;
    },
    clearInterval(handle) {
      for (const [every, group] of groups) {
        if (!group.steps.delete(handle)) continue;
        if (!group.steps.size) {
          timers.clearInterval(group.id);
          groups.delete(every);
        }
        return;
      }
    },
  };
}
