import test from 'node:test';
import assert from 'node:assert/strict';
import { createFit } from '../src/face/fit.js';

// A fit over a sequence of measured sizes; answers the window commands it sent.
function fits(sizes, open = () => false) {
  const sent = [];
  let size;
  const win = Object.fromEntries(['resize', 'menuOpenFit', 'menuCloseFit', 'menuResizeFit']
    .map((name) => [name, (w, h) => sent.push([name, w, h])]));
  const fit = createFit({ measure: () => size, isOpen: open, win });
  for (const s of sizes) {
    size = s;
    fit();
  }
  return sent;
}

test('a closed pill is resized when its measured size moves by more than a pixel', () => {
  const cases = [
    ['steady', [{ w: 92, h: 40 }, { w: 93, h: 41 }], [['resize', 92, 40]]],
    ['9:59 to 10:00, both under the 120 px floor', [{ w: 100, h: 40 }, { w: 110, h: 40 }], [['resize', 100, 40], ['resize', 110, 40]]],
    ['59:59 to 1:00:00 across the floor', [{ w: 112, h: 40 }, { w: 131, h: 40 }], [['resize', 112, 40], ['resize', 131, 40]]],
    ['height alone, under the 80 px floor', [{ w: 130, h: 40 }, { w: 130, h: 60 }], [['resize', 130, 40], ['resize', 130, 60]]],
  ];
  for (const [what, sizes, want] of cases) assert.deepEqual(fits(sizes), want, what);
});

test('an open dropdown fits on opening, on growing and on closing', () => {
  let open = false;
  const sizes = [{ w: 100, h: 40 }, { w: 100, h: 200 }, { w: 100, h: 201 }, { w: 100, h: 250 }, { w: 100, h: 40 }];
  const states = [false, true, true, true, false];
  let i = 0;
  const sent = fits(sizes, () => { open = states[i++]; return open; });
  assert.deepEqual(sent, [['resize', 100, 40], ['menuOpenFit', 100, 200], ['menuResizeFit', 100, 250], ['menuCloseFit', 100, 40]]);
});
