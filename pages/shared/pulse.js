// Endless pulses stepped by a script timer instead of a CSS animation. A CSS animation repaints at
// the display's 60 Hz however slowly it changes, and each repaint costs about the same across the
// processes whatever its size; a timer stepping a few times a cycle, sampling the same keyframe
// curve, shows the same pulse for a fraction of the repaints.
import bezier from 'bezier-easing';

// The curves of the CSS keywords ease-in-out and ease-out.
export const easeInOut = bezier(0.42, 0, 0.58, 1);
export const easeOut = bezier(0, 0, 0.58, 1);

// Steps a cycle for a pulse of this period. Every step repaints, and a repaint costs about the same
// across the processes whatever changed, so a pulse takes as few as still read as one smooth
// swell: a fast pulse (under a second a cycle) steps about every 70-90 ms, a slow one 12 times a
// cycle, where each step moves the curve little, but never more often than every 110 ms. An even
// count puts a step on the rest value and one on the peak in every cycle, so the pulse never beats
// against its own step rate.
export const SLOW_STEPS = 12;
const FAST_STEP_MS = 90;
const SLOW_STEP_MS = 110;
export function stepsPerCycle(periodMs) {
  if (periodMs < 1000) return 2 * Math.ceil(periodMs / (2 * FAST_STEP_MS));
  return Math.min(SLOW_STEPS, 2 * Math.floor(periodMs / (2 * SLOW_STEP_MS)));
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
 * One pulse: while started, frame(values, phase) runs `steps` times a cycle with the curve sampled at
 * the time since start, and the phase (0 to 1) beside them. keyframes as for sampleAt; periodMs: one
 * cycle; sample(keyframes, phase): the curve's shape (sampleAt, or a one-way sampler); timers:
 * { setInterval, clearInterval }; now(): milliseconds.
 */
export function createPulse({
  keyframes, periodMs, frame, steps = stepsPerCycle(periodMs), sample = sampleAt,
  now = () => performance.now(), timers = globalThis,
}) {
  let timer = null;
  let startedAt = 0;
  const stepMs = periodMs / steps;
  // The phase of the step nearest the time since start: a late tick shows the step it was meant
  // for, and every cycle shows the same values.
  const step = () => {
    const phase = (Math.round((now() - startedAt) / stepMs) % steps) / steps;
    frame(sample(keyframes, phase), phase);
  };
  return {
    start() {
      if (timer !== null) return;
      startedAt = now();
      step();
      timer = timers.setInterval(step, stepMs);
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

// The steepest slope of a curve over 0..1 (ease-in-out rises 1.72 times as fast as a straight line
// at its middle): a time-stepped pulse moves this much more in its biggest step than on average.
export function steepest(ease, samples = 1000) {
  let most = 0;
  for (let i = 0; i < samples; i++) most = Math.max(most, (ease((i + 1) / samples) - ease(i / samples)) * samples);
  return most;
}

// Values a there-and-back pulse of this period takes in each half cycle, in even steps of its
// range: as few as keep every change no bigger than the biggest of a pulse stepped
// stepsPerCycle(periodMs) times a cycle at even times. Even times waste changes where the curve is
// flat (near rest and peak) and take big ones where it is steep; even values spend each change where
// the curve moves, so the same look needs a little over half the repaints.
// steps: the even-time steps a cycle to match, stepsPerCycle's by default.
export function levelsPerHalf(periodMs, { ease = easeInOut, steps = stepsPerCycle(periodMs) } = {}) {
  return Math.max(1, Math.ceil(steps / (2 * steepest(ease))));
}

// Where through one cycle (phases 0 to 1, ascending) the value shown changes, for a curve
// sample(keyframes, phase) shown as the nearest of levels + 1 even steps of its range; with the
// level shown from each point on. The cycle's own wrap (a one-way pulse's jump back) ends it.
export function levelChanges(sample, levels, resolution = 2048) {
  const levelAt = (phase) => Math.round(sample({ q: [0, 1] }, phase).q * levels);
  const changes = [];
  let shown = levelAt(0);
  for (let i = 1; i <= resolution; i++) {
    const level = levelAt(i / resolution);
    if (level === shown) continue;
    let [lo, hi] = [(i - 1) / resolution, i / resolution];
    for (let k = 0; k < 40; k++) {
      const mid = (lo + hi) / 2;
      if (levelAt(mid) === shown) lo = mid;
      else hi = mid;
    }
    changes.push({ at: hi, level });
    shown = level;
  }
  return changes;
}

// A change of one pulse, or a repaint that comes anyway, takes along any change due this soon:
// shown that much early, no one sees the difference, and two repaints are one.
export const SHARE_REPAINT_MS = 120;

/**
 * Level pulses that repaint together, each a member while it runs: whenever one member changes,
 * each other member whose next change is due within SHARE_REPAINT_MS shows it at once (its own
 * wake then finds that value shown and writes nothing). pullAhead() does the same for a repaint the
 * page makes anyway.
 */
export function repaintGroup() {
  const members = new Set();
  let pulling = false;
  const pull = (except) => {
    if (pulling) return;
    pulling = true;
    try {
      for (const pulse of members) {
        if (pulse !== except && pulse.nextChangeIn() <= SHARE_REPAINT_MS) pulse.showNext();
      }
    } finally {
      pulling = false;
    }
  };
  return { members, changed: pull, pullAhead: () => pull(null) };
}

/**
 * A pulse drawn as the nearest of a few even values of its range, repainted only when the curve
 * crosses into the next one: frame(values) runs at each change with the shown values (and once at
 * start). keyframes, periodMs, sample, timers ({ setTimeout, clearTimeout }) and now as createPulse
 * takes them; levels: values per half cycle (levelsPerHalf); group: a repaintGroup to be in while it runs.
 * nextChangeIn(): milliseconds to the next change that shows something new while it runs;
 * showNext(): shows that change's values now, unless one is already shown ahead of its time.
 */
export function createLevelPulse({
  keyframes, periodMs, frame, levels = levelsPerHalf(periodMs), sample = sampleAt,
  now = () => performance.now(), timers = globalThis, group = null,
}) {
  const changes = levelChanges(sample, levels);
  const levelAt = (phase) => Math.round(sample({ q: [0, 1] }, phase).q * levels);
  let timer = null;
  let startedAt = 0;
  const phaseNow = () => (((now() - startedAt) / periodMs) % 1 + 1) % 1;
  let shownLevel = null;
  // The next change that shows something new (one shown ahead of its time is past) and how far off
  // it is, in cycles.
  const upcoming = () => {
    const phase = phaseNow();
    let i = changes.findIndex((c) => c.at > phase);
    let cycles = 0;
    if (i < 0) [i, cycles] = [0, 1];
    if (changes[i].level === shownLevel) {
      i += 1;
      if (i === changes.length) [i, cycles] = [0, cycles + 1];
    }
    return { change: changes[i], in: cycles + changes[i].at - phase };
  };
  const nextChangeIn = () => (changes.length ? upcoming().in * periodMs : Infinity);
  const show = (level) => {
    const values = {};
    for (const [name, [rest, peak]] of Object.entries(keyframes)) values[name] = rest + (peak - rest) * (level / levels);
    const changed = level !== shownLevel;
    shownLevel = level;
    frame(values);
    return changed;
  };
  // Woken just past each change: a late wake shows the value of its own time, never an old one. A
  // wake that finds its change already shown has no repaint to share.
  const step = () => {
    if (show(levelAt(phaseNow()))) group?.changed(self);
    if (changes.length) timer = timers.setTimeout(step, nextChangeIn() + 1);
  };
  const self = {
    start() {
      if (timer !== null) return;
      group?.members.add(self);
      startedAt = now();
      timer = 0;
      step();
    },
    stop() {
      if (timer === null) return;
      timers.clearTimeout(timer);
      timer = null;
      group?.members.delete(self);
    },
    get running() {
      return timer !== null;
    },
    nextChangeIn,
    showNext() {
      // One change ahead at most: a second call before its time never skips a value.
      if (timer !== null && changes.length && shownLevel === levelAt(phaseNow())) show(upcoming().change.level);
    },
  };
  return self;
}

// The text each element's pulsing properties were last given here.
const written = new WeakMap();

/**
 * Sets an inline style property of el only when its text differs from the last one written here:
 * a step that rounds to what is already shown costs no repaint. restStyle(el, ...properties) takes
 * them off again, so that the stylesheet's values apply.
 */
export function writeStyle(el, property, text) {
  let last = written.get(el);
  if (!last) written.set(el, (last = {}));
  if (last[property] === text) return;
  last[property] = text;
  el.style.setProperty(property, text);
}
export function restStyle(el, ...properties) {
  const last = written.get(el);
  for (const property of properties) {
    if (last) delete last[property];
    el.style.removeProperty(property);
  }
}

/**
 * Interval timers over `timers` with one real timer per interval length, to the nearest 10 ms:
 * pulses started on these step together, so the page repaints once for all of them instead of once
 * for each. The timer keeps the first pulse's interval; the others snap to their own nearest step.
 */
export function sharedTimers(timers = globalThis) {
  const groups = new Map(); // interval in 10 ms -> { id, steps: Map(handle -> fn) }
  let next = 1;
  return {
    setInterval(fn, interval) {
      const every = Math.round(interval / 10);
      let group = groups.get(every);
      if (!group) {
        const steps = new Map();
        group = { steps, id: timers.setInterval(() => { for (const step of [...steps.values()]) step(); }, interval) };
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
