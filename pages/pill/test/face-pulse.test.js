import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makePill, makeState } from '../testkit/face-fixture.js';
import { SHARE_REPAINT_MS } from '../../shared/pulse.js';

// The inline pulse values as numbers (null when the stylesheet's own value applies).
const numbers = (text) => (text ? (text.match(/[\d.]+/g) ?? []).map(Number) : null);
const timerStyle = (pill) => {
  const el = pill.$('microTime');
  return { opacity: numbers(el.style.opacity), scale: numbers(el.style.transform) };
};
const dotShadow = (pill) => numbers(pill.doc.querySelector('.uprow-dot').style.boxShadow);

// Pending pulse wakes of the fake clock.
const wakes = (pill) => [...pill.clock.running.values()];

test('each nagging stage changes only as its curve crosses one of a few even values; calm stages do not pulse', () => {
  // (stage, period, values a half cycle): no change bigger than the biggest of the even-time steps
  // the pulses took before (6, 8, 10 and 12 a cycle), at 4-8 changes a cycle.
  const cases = [['fresh', 0, 0], ['warn', 0, 0], ['nag', 1700, 4], ['warning', 1100, 3], ['critical', 700, 3], ['insane', 400, 2]];
  for (const [stage, period, levels] of cases) {
    const pill = makePill({ S: makeState({ t: 100 }), stage });
    pill.face.render();
    assert.equal(wakes(pill).length, period ? 1 : 0, stage);
    if (!period) {
      assert.deepEqual(timerStyle(pill), { opacity: null, scale: null }, stage);
      continue;
    }
    const seen = [];
    for (let ms = 0; ms < 3 * period; ms += 1) {
      pill.advance(1);
      const { opacity } = timerStyle(pill);
      if (opacity[0] !== seen.at(-1)) seen.push(opacity[0]);
    }
    const cycle = [1, ...Array.from({ length: levels }, (_, i) => 1 - (0.5 * (i + 1)) / levels)];
    const oneCycle = [...cycle, ...cycle.slice(1, -1).reverse()];
    assert.deepEqual(seen.slice(0, oneCycle.length * 3).map((o) => o.toFixed(3)),
      [...oneCycle, ...oneCycle, ...oneCycle].map((o) => o.toFixed(3)), stage);
    assert.ok(seen.length <= 3 * 2 * levels + 1, `${stage}: ${seen.length} changes in three cycles`);
  }
});

test('a change writes only the properties whose rounded text changed; render writes none', () => {
  const pill = makePill({ S: makeState({ t: 100 }), stage: 'insane' });
  const el = pill.$('microTime');
  const writes = [];
  const setProperty = el.style.setProperty.bind(el.style);
  el.style.setProperty = (name, value) => { writes.push(name); setProperty(name, value); };
  pill.face.render();
  assert.deepEqual(writes, ['opacity', 'transform'], 'the first value at rest');
  pill.face.render();
  assert.deepEqual(writes, ['opacity', 'transform'], 'a render at the same stage writes nothing');
  pill.advance(wakes(pill)[0].wait);
  assert.deepEqual(writes.slice(2), ['opacity', 'transform'], 'the next value both');
});

test('a new second waits for a pulse change due within the shared-repaint time, else shows at once', () => {
  const pill = makePill({ S: makeState({ t: 100 }), stage: 'insane' });
  const text = () => pill.$('microTime').textContent;
  pill.face.render();
  assert.equal(text(), '0:00', 'the first insane change is 69 ms away: the text waits for it');
  pill.advance(68);
  assert.equal(text(), '0:00');
  assert.equal(timerStyle(pill).opacity[0], 1);
  pill.advance(3); // woken just past the change
  assert.deepEqual([text(), timerStyle(pill).opacity[0]], ['1:40', 0.75], 'one repaint for both');
  assert.equal(pill.frames.length, 1, 'and the window fit after it');
  // 331 to 469 ms rests: a second at 340 ms shows at once, its change is 129 ms away
  pill.advance(340 - 71);
  pill.S.t = 101;
  pill.face.render();
  assert.equal(text(), '1:41');
  // a calm stage has nothing to wait for
  pill.stage = 'warn';
  pill.S.t = 102;
  pill.face.render();
  assert.equal(text(), '1:42');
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

test('the update dot breathes through four values a half cycle while the chip shows', () => {
  const pill = makePill({ S: makeState({ t: 100, update: '1.2.3' }) });
  pill.face.render();
  assert.equal(wakes(pill).length, 1);
  pill.advance(1100);
  assert.deepEqual(dotShadow(pill), [0, 0, 0, 5, 198, 203, 212, 0.07], 'the peak at half its 2.2 s cycle');
  pill.S.update = null;
  pill.face.render();
  assert.equal(pill.clock.running.size, 0);
  assert.equal(dotShadow(pill), null);
});

test('the timer\'s pulse and the update dot, both shown, change together where their changes come close', () => {
  const pill = makePill({ S: makeState({ t: 100, update: '1.2.3' }), stage: 'nag' });
  pill.face.render();
  const shown = () => [timerStyle(pill).opacity[0], dotShadow(pill)?.join()];
  let last = shown();
  const moments = [];
  const counts = [0, 0];
  const values = [new Set(), new Set()];
  for (let ms = 1; ms <= 37400; ms++) { // 22 nag cycles, 17 of the dot's
    pill.advance(1);
    const now = shown();
    now.forEach((v, i) => { if (v !== last[i]) { counts[i] += 1; values[i].add(v); } });
    if (now.some((v, i) => v !== last[i])) moments.push(ms);
    last = now;
  }
  assert.deepEqual(counts, [22 * 8, 17 * 8], 'each still takes every one of its changes');
  assert.deepEqual(values.map((v) => v.size), [5, 5], 'through all of its values');
  assert.ok(moments.length < counts[0] + counts[1], `${moments.length} repaints for ${counts[0] + counts[1]} changes`);
  const gaps = moments.slice(1).map((m, i) => m - moments[i]);
  assert.ok(Math.min(...gaps) > SHARE_REPAINT_MS, `no repaint follows another within ${SHARE_REPAINT_MS} ms`);
});
