import test from 'node:test';
import assert from 'node:assert/strict';
import { byteCompare, inByteOrder, putInOrder } from '../byte-order.js';

// The order the native side writes: the keys' UTF-8 bytes.
const utf8Order = (keys) => [...keys].sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));

test('keys compare by their UTF-8 bytes', () => {
  const keys = ['b', 'a', '_x', 'Z', '2026-1-2', '2026-1-10', '\u{10000}', '\ue000', '\uffff', 'é', 'ab', 'a\u{1F600}', 'a\uff00'];
  assert.deepEqual([...keys].sort(byteCompare), utf8Order(keys));
  assert.notDeepEqual([...keys].sort(), utf8Order(keys), 'code-unit order differs above U+FFFF');
});

test('a copy in byte order, sharing what already was', async (t) => {
  await t.test('an ordered value is answered itself', () => {
    const doc = { '2026-1-10': { a: 1, b: 2 }, _breaks: [{ dur: 1, sit: 2, t: 3 }], _hours: { '2026-1-10': [1, 2] } };
    assert.equal(inByteOrder(doc), doc);
  });
  await t.test('new keys at the end are put in order at every level', () => {
    const day = { b: 1 };
    day.a = 2;
    const kept = { x: 1 };
    const doc = { _icons: { code: '' }, kept, '2026-7-6': day, '\u{10000}': 1, '\ue000': 2 };
    const got = inByteOrder(doc);
    assert.equal(JSON.stringify(got), '{"2026-7-6":{"a":2,"b":1},"_icons":{"code":""},"kept":{"x":1},"\ue000":2,"\u{10000}":1}');
    assert.equal(got.kept, kept);
    assert.deepEqual(Object.keys(doc), ['_icons', 'kept', '2026-7-6', '\u{10000}', '\ue000'], 'the original is left as it was');
  });
  await t.test('records in a list', () => {
    const notes = [{ id: 'n1', t: 1, m: 2, title: 'T', body: 'B', pin: false }, 5, null];
    assert.equal(JSON.stringify(inByteOrder(notes)), '[{"body":"B","id":"n1","m":2,"pin":false,"t":1,"title":"T"},5,null]');
  });
});

test('a new key goes in at its place in byte order, a known one stays where it is', () => {
  const cases = [
    { keys: ['2026-1-10', '2026-1-2', '_hours'], put: '2026-1-3', want: ['2026-1-10', '2026-1-2', '2026-1-3', '_hours'] },
    { keys: ['a', 'b'], put: 'c', want: ['a', 'b', 'c'] },
    { keys: ['b', 'c'], put: 'Z', want: ['Z', 'b', 'c'] },
    { keys: ['b', 'a'], put: 'b', want: ['b', 'a'] },
    { keys: ['\ue000'], put: '\u{10000}', want: ['\ue000', '\u{10000}'] },
    { keys: ['\u{10000}'], put: '\ue000', want: ['\ue000', '\u{10000}'] },
    { keys: [], put: 'x', want: ['x'] },
  ];
  for (const c of cases) {
    const object = Object.fromEntries(c.keys.map((k, i) => [k, i]));
    assert.equal(putInOrder(object, c.put, 'new'), 'new');
    assert.deepEqual(Object.keys(object), c.want, c.put);
    assert.equal(object[c.put], 'new');
    c.keys.filter((k) => k !== c.put).forEach((k, i) => assert.equal(object[k], c.keys.indexOf(k), `${k} keeps its value`));
  }
});
