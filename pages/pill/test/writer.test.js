import { test } from 'node:test';
import assert from 'node:assert/strict';
import { oneAtATime } from '../src/bridge/writer.js';

// A write whose answers the test gives by hand; each start records the document it carries.
function slowWrite(doc) {
  const started = [];
  const answers = [];
  const write = () => new Promise((resolve) => {
    started.push(doc.v);
    answers.push(resolve);
  });
  return { started, answer: () => answers.shift()(), write };
}

const settle = () => new Promise((r) => setImmediate(r));

test('writes asked for while one is on its way wait as one, which carries the newest document', async () => {
  const doc = { v: 1 };
  const w = slowWrite(doc);
  const save = oneAtATime(w.write);
  const done = [];
  const first = save().then(() => done.push('first'));
  const later = [];
  for (let v = 2; v <= 6; v++) {
    doc.v = v;
    later.push(save().then(() => done.push(`later ${v}`)));
  }
  await settle();
  assert.deepEqual(w.started, [1], 'nothing else starts while the first is unanswered');

  w.answer();
  await settle();
  assert.deepEqual(w.started, [1, 6], 'one more write, with the document as it is by then');
  assert.deepEqual(done, ['first'], 'the waiting callers are answered only once their write is');

  w.answer();
  await Promise.all([first, ...later]);
  assert.equal(done.length, 6);

  doc.v = 7;
  const next = save();
  await settle();
  assert.deepEqual(w.started, [1, 6, 7], 'once all is answered, a new write starts at once');
  w.answer();
  await next;
});

test('a write that fails still lets the waiting one and the next one start', async () => {
  let calls = 0;
  const save = oneAtATime(() => (++calls === 1 ? Promise.reject(new Error('disk full')) : Promise.resolve()));
  const failed = save();
  const waiting = save();
  await assert.rejects(failed, /disk full/);
  await waiting;
  await save();
  assert.equal(calls, 3);
});
