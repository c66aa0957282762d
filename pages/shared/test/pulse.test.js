import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  createLevelPulse, createPulse, easeInOut, easeOut, levelChanges, levelsPerHalf, sampleAt, sampleOneWay, sharedTimers,
  steepest, stepsPerCycle, restStyle, writeStyle,
} from '../pulse.js';

const HARD = { opacity: [1, 0.5], scale: [1, 1.06] };
const near = (a, b) => Math.abs(a - b) < 1e-9;

test('a pulse rests at 0% and 100%, peaks at 50% and eases out and back symmetrically', () => {
  const cases = [
    [0, { opacity: 1, scale: 1 }],
    [0.5, { opacity: 0.5, scale: 1.06 }],
    [1, { opacity: 1, scale: 1 }],
    [0.25, { opacity: 0.75, scale: 1.03 }], // ease-in-out is half way at half time
    [0.75, { opacity: 0.75, scale: 1.03 }],
  ];
  for (const [phase, want] of cases) {
    const got = sampleAt(HARD, phase);
    assert.ok(near(got.opacity, want.opacity) && near(got.scale, want.scale), `${phase}: ${JSON.stringify(got)}`);
  }
  for (const phase of [0.05, 0.1, 0.2, 0.4]) {
    const out = sampleAt(HARD, phase).opacity;
    assert.ok(near(out, sampleAt(HARD, 1 - phase).opacity), `symmetric at ${phase}`);
    // eased: behind a straight line leaving the rest value, ahead of it nearing the peak
    assert.ok(phase < 0.25 ? out > 1 - phase : out < 1 - phase, `eased at ${phase}: ${out}`);
  }
});

test('a one-way pulse runs from its first values to its last through the cycle, eased', () => {
  const RING = { scale: [0.8, 4.4], opacity: [0.5, 0] };
  for (const [phase, scale, opacity] of [[0, 0.8, 0.5], [1, 4.4, 0]]) {
    const got = sampleOneWay(RING, phase, easeOut);
    assert.ok(near(got.scale, scale) && near(got.opacity, opacity), `${phase}: ${JSON.stringify(got)}`);
  }
  // ease-out: ahead of a straight line all the way
  for (const phase of [0.1, 0.3, 0.5, 0.9]) assert.ok(sampleOneWay(RING, phase, easeOut).scale > 0.8 + 3.6 * phase);
});

test('fast pulses step every 70-90 ms, slow ones 12 times a cycle at most every 110 ms, always an even number a cycle', () => {
  for (const [periodMs, steps] of [[400, 6], [700, 8], [999, 12], [1100, 10], [1400, 12], [1700, 12], [2200, 12]]) {
    assert.equal(stepsPerCycle(periodMs), steps, `${periodMs} ms`);
  }
});

test('each step shows the step nearest its time, so a late or early tick keeps the curve', () => {
  let ms = 0;
  let tick = null;
  const timers = { setInterval: (fn) => { tick = fn; return 1; }, clearInterval: () => {} };
  const phases = [];
  createPulse({ keyframes: HARD, periodMs: 400, frame: (_v, phase) => phases.push(phase), now: () => ms, timers }).start();
  for (const at of [80, 120, 190, 400, 430]) {
    ms = at;
    tick();
  }
  // steps of 66.7 ms: 80 -> 1, 120 -> 2, 190 -> 3 (the peak), 400 -> 0 (rest), 430 -> 0 again
  assert.deepEqual(phases.map((p) => p * 6), [0, 1, 2, 3, 0, 0]);
});

test('a pulsing property is written only when its text changes, and again after it rested', () => {
  const writes = [];
  const el = { style: { setProperty: (name, value) => writes.push(`${name}:${value}`), removeProperty: () => {} } };
  for (const text of ['0.500', '0.500', '0.750', '0.750']) writeStyle(el, 'opacity', text);
  writeStyle(el, 'transform', 'scale(1.0300)');
  assert.deepEqual(writes, ['opacity:0.500', 'opacity:0.750', 'transform:scale(1.0300)']);
  restStyle(el, 'opacity');
  writeStyle(el, 'opacity', '0.750');
  writeStyle(el, 'transform', 'scale(1.0300)');
  assert.deepEqual(writes.slice(3), ['opacity:0.750'], 'the rested property goes through, the other stays');
});

test('a started pulse samples the curve at the time since its start until stopped', () => {
  let ms = 5000;
  const running = new Map();
  let next = 1;
  const timers = {
    setInterval: (fn, every) => { running.set(next, { fn, every }); return next++; },
    clearInterval: (id) => running.delete(id),
  };
  const frames = [];
  const phases = [];
  const frame = (v, phase) => { frames.push(v); phases.push(phase); };
  const pulse = createPulse({ keyframes: HARD, periodMs: 400, frame, now: () => ms, timers });
  pulse.start();
  pulse.start();
  assert.equal(running.size, 1, 'starting twice runs one timer');
  assert.ok(near([...running.values()][0].every, 400 / 6));
  assert.deepEqual(frames, [{ opacity: 1, scale: 1 }], 'the first step at once, at rest');
  ms += 200;
  [...running.values()][0].fn();
  assert.ok(near(frames.at(-1).opacity, 0.5), 'half a cycle on: the peak');
  ms += 400;
  [...running.values()][0].fn();
  assert.ok(near(frames.at(-1).opacity, 0.5), 'a whole cycle later: the peak again');
  assert.deepEqual(phases, [0, 0.5, 0.5], 'each step is told its phase');
  pulse.stop();
  assert.equal(running.size, 0);
  assert.equal(pulse.running, false);
});

test('shared timers run one real timer per interval length while any pulse on it runs', () => {
  const real = new Map();
  let next = 1;
  const timers = {
    setInterval: (fn, every) => { real.set(next, { fn, every }); return next++; },
    clearInterval: (id) => real.delete(id),
  };
  const shared = sharedTimers(timers);
  const ran = [];
  const slowA = shared.setInterval(() => ran.push('a'), 116.7);
  const slowB = shared.setInterval(() => ran.push('b'), 118.75);
  const fast = shared.setInterval(() => ran.push('f'), 66.7);
  assert.deepEqual([...real.values()].map((t) => t.every), [116.7, 66.7], 'intervals within 5 ms share a timer');
  for (const t of [...real.values()]) t.fn();
  assert.deepEqual(ran, ['a', 'b', 'f'], 'one tick steps every pulse on it');
  shared.clearInterval(slowA);
  assert.equal(real.size, 2, 'the other slow pulse keeps its timer');
  shared.clearInterval(slowB);
  shared.clearInterval(fast);
  shared.clearInterval(fast);
  assert.equal(real.size, 0);
});

test('a level pulse takes the fewest even values that change no more at a time than the even-time steps did', () => {
  assert.ok(Math.abs(steepest(easeInOut) - 1.724) < 0.01, 'ease-in-out at its steepest');
  for (const [periodMs, levels] of [[400, 2], [700, 3], [1100, 3], [1700, 4], [2200, 4]]) {
    assert.equal(levelsPerHalf(periodMs), levels, `${periodMs} ms`);
    const steps = stepsPerCycle(periodMs);
    // the biggest change of the even-time steps, as a share of the pulse's range
    let biggest = 0;
    for (let i = 0; i < steps; i++) {
      biggest = Math.max(biggest, Math.abs(sampleAt({ q: [0, 1] }, (i + 1) / steps).q - sampleAt({ q: [0, 1] }, i / steps).q));
    }
    assert.ok(1 / levels <= biggest + 1e-9 && 1 / (levels - 1) > biggest, `${periodMs} ms: ${1 / levels} against ${biggest}`);
  }
});

test('the shown value changes where the curve crosses half way between two values, each once a half cycle', () => {
  const changes = levelChanges(sampleAt, 2);
  assert.deepEqual(changes.map((c) => c.level), [1, 2, 1, 0]);
  let shown = 0;
  for (const { at, level } of changes) {
    const before = sampleAt({ q: [0, 1] }, at - 1e-6).q;
    const after = sampleAt({ q: [0, 1] }, at + 1e-6).q;
    const edge = (shown + level) / 2 / 2; // half way between the two values, of a range of 2 steps
    shown = level;
    assert.ok(Math.min(before, after) < edge && Math.max(before, after) >= edge, `${at}: ${before} ${after}`);
  }
  assert.ok(near(changes[0].at + changes[3].at, 1) && near(changes[1].at + changes[2].at, 1), 'symmetric');
});

test('a level pulse shows the nearest even value of its curve, wakes just past each change, and stops', () => {
  let ms = 1000;
  const pending = new Map();
  let next = 1;
  const timers = {
    setTimeout: (fn, wait) => { pending.set(next, { fn, wait }); return next++; },
    clearTimeout: (id) => pending.delete(id),
  };
  const frames = [];
  const pulse = createLevelPulse({
    keyframes: HARD, periodMs: 400, levels: 2, frame: (v) => frames.push(v), now: () => ms, timers,
  });
  pulse.start();
  pulse.start();
  assert.equal(pending.size, 1, 'starting twice keeps one wake');
  assert.deepEqual(frames, [{ opacity: 1, scale: 1 }], 'at rest at once');
  const [[id, first]] = [...pending];
  const change = levelChanges(sampleAt, 2)[0].at * 400;
  assert.ok(near(first.wait, change + 1), `woken 1 ms past the first change at ${change} ms`);
  assert.ok(near(pulse.nextChangeIn(), change));
  // a wake that comes late, at the peak's time, shows the peak and no value in between
  pending.delete(id);
  ms += 200;
  first.fn();
  assert.ok(near(frames.at(-1).opacity, 0.5) && near(frames.at(-1).scale, 1.06), JSON.stringify(frames.at(-1)));
  assert.equal(pending.size, 1);
  pulse.stop();
  assert.equal(pending.size, 0);
  assert.equal(pulse.running, false);
});

test('a change shown ahead of its time is the only one: a second call waits for it to come', () => {
  let ms = 0;
  const frames = [];
  const timers = { setTimeout: () => 1, clearTimeout: () => {} };
  // The insane pulse's changes come 62 and 138 ms apart.
  const pulse = createLevelPulse({
    keyframes: { q: [0, 1] }, periodMs: 400, levels: 2, frame: (v) => frames.push(v.q), now: () => ms, timers,
  });
  pulse.start();
  const [first, second] = levelChanges(sampleAt, 2).map((c) => c.at * 400);
  ms = first - 10;
  pulse.showNext();
  pulse.showNext();
  assert.deepEqual(frames, [0, 0.5], 'the next value once, not the one after it');
  assert.ok(near(pulse.nextChangeIn(), second - ms), 'and the change after it is the next to come');
  ms = first + 1;
  pulse.showNext();
  assert.deepEqual(frames, [0, 0.5, 1], 'once its time has come, the next one may be shown ahead');
});
