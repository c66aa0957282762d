import { test } from 'node:test';
import assert from 'node:assert/strict';
import { layoutBox, watchDrawing } from '../src/bridge/shape.js';

// Laid-out elements as the engine would give them: offsets from their offset parent; an element
// that is not displayed has no offset parent.
function el(id, { left = 0, top = 0, width = 0, height = 0, radius = '0px', parent = null, shown = true } = {}) {
  return { id, offsetLeft: left, offsetTop: top, offsetWidth: width, offsetHeight: height, radius,
    get offsetParent() { return this.shown ? parent : null; }, shown };
}

function page() {
  const body = el('body');
  const root = el('root', { width: 90, height: 36, parent: body });
  const uprow = el('uprow', { left: 4, width: 82, height: 26, radius: '999px', parent: root, shown: false });
  const wgt = el('wgt', { width: 90, height: 36, radius: '999px', parent: root });
  const byId = { root, uprow, wgt };
  const observed = [];
  let callback = null;
  const doc = {
    getElementById: (id) => byId[id] ?? null,
    defaultView: {
      getComputedStyle: (e) => ({ borderTopLeftRadius: e.radius }),
      ResizeObserver: class {
        constructor(fn) { callback = fn; }
        observe(e) { observed.push(e.id); }
      },
    },
  };
  const sent = [];
  const check = watchDrawing({ doc, send: (boxes) => sent.push(boxes) });
  return { root, uprow, wgt, observed, sent, check, layoutChanged: () => callback([]) };
}

test('the drawn boxes go to the shell when the layout changes, and only then', () => {
  const p = page();
  assert.deepEqual(p.observed, ['root', 'uprow', 'wgt']);
  p.layoutChanged();
  assert.deepEqual(p.sent, [[{ x: 0, y: 0, w: 90, h: 36, r: 999 }]]);
  p.layoutChanged();
  assert.equal(p.sent.length, 1, 'an unchanged drawing is not sent again');

  // The chip appears: the card moves down below it, keeping its size.
  p.uprow.shown = true;
  p.wgt.offsetTop = 33;
  p.root.offsetHeight = 69;
  p.layoutChanged();
  assert.deepEqual(p.sent[1], [{ x: 4, y: 0, w: 82, h: 26, r: 999 }, { x: 0, y: 33, w: 90, h: 36, r: 999 }]);

  // The menu opens: a taller card with smaller corners.
  p.uprow.shown = false;
  p.wgt.offsetTop = 0;
  p.wgt.offsetHeight = 190;
  p.wgt.radius = '16px';
  p.layoutChanged();
  assert.deepEqual(p.sent[2], [{ x: 0, y: 0, w: 90, h: 190, r: 16 }]);
});

test('a box is placed by its offsets up the whole chain, and an undisplayed one is none', () => {
  const outer = el('outer', { left: 10, top: 20 });
  const inner = el('inner', { left: 3, top: 4, width: 50, height: 30, parent: outer });
  assert.deepEqual(layoutBox(inner, () => 7), { x: 13, y: 24, w: 50, h: 30, r: 7 });
  assert.equal(layoutBox(el('gone', { shown: false }), () => 0), null);
  assert.equal(layoutBox(null, () => 0), null);
});

test('a page that cannot observe its layout reports nothing', () => {
  const doc = { getElementById: () => null, defaultView: { getComputedStyle: () => ({}) } };
  assert.equal(watchDrawing({ doc, send: () => assert.fail('sent') }), null);
});
