import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createPulse, easeOut, sampleAt, sampleOneWay, sharedTimers, stepRate } from '../pulse.js';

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

test('fast pulses step at 20 a second, slow ones at 10', () => {
  for (const [periodMs, rate] of [[400, 20], [700, 20], [999, 20], [1100, 10], [1700, 10], [2200, 10]]) {
    assert.equal(stepRate(periodMs), rate, `${periodMs} ms`);
  }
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
  assert.equal([...running.values()][0].every, 50);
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
  const slowA = shared.setInterval(() => ran.push('a'), 100);
  const slowB = shared.setInterval(() => ran.push('b'), 100);
  const fast = shared.setInterval(() => ran.push('f'), 50);
  assert.deepEqual([...real.values()].map((t) => t.every), [100, 50]);
  for (const t of [...real.values()]) t.fn();
  assert.deepEqual(ran, ['a', 'b', 'f'], 'one tick steps every pulse on it');
  shared.clearInterval(slowA);
  assert.equal(real.size, 2, 'the other slow pulse keeps its timer');
  shared.clearInterval(slowB);
  shared.clearInterval(fast);
  shared.clearInterval(fast);
  assert.equal(real.size, 0);
});
