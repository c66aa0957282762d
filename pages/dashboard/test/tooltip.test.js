import assert from 'node:assert/strict';
import { test } from 'node:test';

// An element of a page whose root is laid out `rootWidth` wide in its own pixels, and whose engine
// reports that root's box `rootBox` wide: as wide (boxes unzoomed) or 0.9 of it (boxes zoomed).
function element(rootWidth, rootBox, rect) {
  const doc = { documentElement: { offsetWidth: rootWidth, getBoundingClientRect: () => ({ width: rootBox }) } };
  return { ownerDocument: doc, getBoundingClientRect: () => rect };
}

const RECT = { left: 90, top: 45, right: 180, bottom: 90, width: 90, height: 45 };

test('pageBox gives an element\'s box in the page\'s own pixels whatever the engine zooms', async (t) => {
  const cases = [
    // name, root's own width, root's box, the box expected
    ['boxes in the page\'s own pixels (WebKitGTK before 2.52)', 1000, 1000, RECT],
    ['boxes in zoomed pixels (WebKitGTK 2.52 and later)', 1000, 900,
      { left: 100, top: 50, right: 200, bottom: 100, width: 100, height: 50 }],
    ['a root box off by rounding still reads as zoomed', 316, 284,
      { left: 100, top: 50, right: 200, bottom: 100, width: 100, height: 50 }],
  ];
  for (const [name, own, box, expected] of cases) {
    await t.test(name, async () => {
      // A module of its own for each engine: what it measured once stays.
      const { pageBox } = await import(`../src/tooltip.js?${encodeURIComponent(name)}`);
      const got = pageBox(element(own, box, RECT));
      for (const key of Object.keys(expected)) assert.ok(Math.abs(got[key] - expected[key]) < 1e-9, `${key}: ${got[key]}`);
    });
  }
});

test('a read before the root is laid out does not decide the engine', async () => {
  const { pageBox } = await import('../src/tooltip.js?unlaid');
  assert.deepEqual(pageBox(element(0, 0, RECT)), RECT);
  assert.equal(pageBox(element(1000, 900, RECT)).width, 100);
});
