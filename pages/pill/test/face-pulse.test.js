import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makePill, makeState } from './face-fixture.js';

// The inline pulse values as numbers (null when the stylesheet's own value applies).
const numbers = (text) => (text ? (text.match(/[\d.]+/g) ?? []).map(Number) : null);
const timerStyle = (pill) => {
  const el = pill.$('microTime');
  return { opacity: numbers(el.style.opacity), scale: numbers(el.style.transform) };
};
const dotShadow = (pill) => numbers(pill.doc.querySelector('.uprow-dot').style.boxShadow);

test('each nagging stage pulses a whole number of steps a cycle; calm stages do not', () => {
  const cases = [
    ['fresh', 0], ['warn', 0], ['nag', 1700 / 12], ['warning', 1100 / 10], ['critical', 700 / 8], ['insane', 400 / 6],
  ];
  for (const [stage, every] of cases) {
    const pill = makePill({ S: makeState({ t: 100 }), stage });
    pill.face.render();
    const timers = [...pill.clock.running.values()];
    assert.equal(timers.length, every ? 1 : 0, stage);
    if (every) assert.ok(Math.abs(timers[0].every - every) < 1e-9, `${stage}: ${timers[0].every}`);
    else assert.deepEqual(timerStyle(pill), { opacity: null, scale: null }, stage);
  }
});

test('a step writes only the properties whose rounded text changed; render writes none', () => {
  const pill = makePill({ S: makeState({ t: 100 }), stage: 'insane' });
  const el = pill.$('microTime');
  const writes = [];
  const setProperty = el.style.setProperty.bind(el.style);
  el.style.setProperty = (name, value) => { writes.push(name); setProperty(name, value); };
  pill.face.render();
  assert.deepEqual(writes, ['opacity', 'transform'], 'the first step at rest');
  pill.advance(0);
  pill.face.render();
  assert.deepEqual(writes, ['opacity', 'transform'], 'the same step again, and a render, write nothing');
  pill.advance(400 / 6);
  assert.deepEqual(writes.slice(2), ['opacity', 'transform'], 'the next step both');
});

test('the insane pulse follows its keyframes and leaves no trace when the stage calms', () => {
  const pill = makePill({ S: makeState({ t: 100 }), stage: 'insane' });
  pill.face.render();
  assert.deepEqual(timerStyle(pill), { opacity: [1], scale: [1] });
  pill.advance(200);
  assert.deepEqual(timerStyle(pill), { opacity: [0.5], scale: [1.06] }, 'the peak at half a cycle');
  pill.face.render();
  assert.equal(pill.clock.running.size, 1, 'a render at the same stage keeps the running pulse');
  pill.stage = 'warn';
  pill.face.render();
  assert.equal(pill.clock.running.size, 0);
  assert.deepEqual(timerStyle(pill), { opacity: null, scale: null });
});

test('a hidden window runs no pulse, and the pulse comes back when it shows', () => {
  const pill = makePill({ S: makeState({ t: 100, update: '1.2.3' }), stage: 'critical' });
  pill.face.render();
  assert.equal(pill.clock.running.size, 2, 'the timer and the update dot');
  let hidden = true;
  Object.defineProperty(pill.doc, 'hidden', { get: () => hidden });
  pill.doc.dispatchEvent(new pill.dom.window.Event('visibilitychange'));
  assert.equal(pill.clock.running.size, 0);
  assert.equal(dotShadow(pill), null, 'the dot rests on its stylesheet shadow');
  pill.face.render();
  assert.equal(pill.clock.running.size, 0, 'the per-second render does not restart them');
  hidden = false;
  pill.doc.dispatchEvent(new pill.dom.window.Event('visibilitychange'));
  assert.equal(pill.clock.running.size, 2);
});

test('the update dot breathes 12 steps a cycle while the chip shows', () => {
  const pill = makePill({ S: makeState({ t: 100, update: '1.2.3' }) });
  pill.face.render();
  assert.ok(Math.abs([...pill.clock.running.values()][0].every - 2200 / 12) < 1e-9);
  pill.advance(1100);
  assert.deepEqual(dotShadow(pill), [0, 0, 0, 5, 198, 203, 212, 0.07], 'the peak at half its 2.2 s cycle');
  pill.S.update = null;
  pill.face.render();
  assert.equal(pill.clock.running.size, 0);
  assert.equal(dotShadow(pill), null);
});
