import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { createFit } from '../src/face/fit.js';
import { createWindowMembers, createHidePill } from '../src/face/window.js';
import { startsDrag, installDrag } from '../src/face/drag.js';
import { installPositionMemory } from '../src/face/position.js';
import { createHover } from '../src/face/hover.js';
import { makePill, settle } from './face-fixture.js';

function fitRig() {
  const sent = [];
  const rig = { size: { w: 0, h: 0 }, open: false };
  const win = {};
  for (const m of ['resize', 'menuOpenFit', 'menuCloseFit', 'menuResizeFit']) {
    win[m] = (w, h) => sent.push([m, w, h]);
  }
  const fit = createFit({ measure: () => rig.size, isOpen: () => rig.open, win });
  rig.step = (size, open) => {
    rig.size = size; rig.open = open; sent.length = 0;
    fit();
    return sent.slice();
  };
  return rig;
}

test('the fit sends a command only for a new size or an opened or closed dropdown', () => {
  const rig = fitRig();
  const steps = [
    ['first fit always resizes', { w: 92, h: 37 }, false, [['resize', 92, 37]]],
    ['steady', { w: 92, h: 37 }, false, []],
    ['the timer narrows under the smallest window', { w: 84, h: 37 }, false, []],
    ['the chip appears', { w: 205, h: 82 }, false, [['resize', 205, 82]]],
    ['a pixel either way', { w: 206, h: 81 }, false, []],
    ['two pixels', { w: 208, h: 82 }, false, [['resize', 208, 82]]],
    ['a dropdown opens', { w: 208, h: 240 }, true, [['menuOpenFit', 208, 240]]],
    ['open and steady', { w: 209, h: 241 }, true, []],
    ['open and growing', { w: 212, h: 300 }, true, [['menuResizeFit', 212, 300]]],
    ['the dropdown closes', { w: 208, h: 82 }, false, [['menuCloseFit', 208, 82]]],
    ['closed and steady', { w: 208, h: 82 }, false, []],
    ['the chip goes, back to the smallest window', { w: 92, h: 37 }, false, [['resize', 92, 37]]],
  ];
  for (const [name, size, open, want] of steps) assert.deepEqual(rig.step(size, open), want, name);
});

test('a first fit below the smallest window still resizes', () => {
  assert.deepEqual(fitRig().step({ w: 2, h: 2 }, false), [['resize', 2, 2]]);
});

test('several renders before a frame cost one fit', () => {
  const pill = makePill();
  pill.face.render();
  pill.face.render();
  pill.face.render();
  assert.equal(pill.frames.length, 1);
  pill.flushFrames();
  // jsdom lays nothing out: the measured stack is 0 x 0, plus the 2-pixel margin.
  assert.deepEqual(pill.named('resize'), [['resize', 2, 2]]);
  pill.face.render();
  pill.flushFrames();
  assert.equal(pill.named('resize').length, 1);
});

function shell(answers = {}) {
  const sent = [];
  const pending = [];
  const invoke = (cmd, args) => {
    sent.push([cmd, args]);
    const a = answers[cmd];
    if (a === 'hold') return new Promise((resolve) => pending.push(resolve));
    if (a instanceof Error) return Promise.reject(a.message);
    return Promise.resolve(a ?? null);
  };
  return { sent, pending, invoke };
}

test('opening remembers the place before growing; closing returns there once', async () => {
  const sh = shell({ get_bounds: 'hold' });
  const win = createWindowMembers(sh.invoke);
  const opened = win.menuOpenFit(160, 240);
  assert.deepEqual(sh.sent, [['get_bounds', {}]], 'nothing grows before the place is known');
  sh.pending[0]({ x: 1700, y: 900, w: 90, h: 80 });
  await opened;
  assert.deepEqual(sh.sent.at(-1), ['resize_on_monitor', { width: 160, height: 240 }]);

  sh.sent.length = 0;
  const closing = win.menuCloseFit(80, 40);
  assert.deepEqual(sh.sent, [['resize', { width: 80, height: 40 }], ['move_window', { x: 1700, y: 900 }]],
    'both sent without waiting');
  await closing;

  sh.sent.length = 0;
  await win.menuCloseFit(80, 40);
  assert.deepEqual(sh.sent, [['resize', { width: 80, height: 40 }]]);
});

test('a failed place query, resize or cursor query is swallowed', async () => {
  const sh = shell({
    get_bounds: new Error('gone'), resize_on_monitor: new Error('x'), resize: new Error('x'),
    cursor_inside: new Error('x'),
  });
  const win = createWindowMembers(sh.invoke);
  await win.menuOpenFit(160, 240);
  await win.menuCloseFit(80, 40);
  assert.deepEqual(sh.sent.map((c) => c[0]), ['get_bounds', 'resize_on_monitor', 'resize']);
  await win.menuResizeFit(1, 2);
  await win.resize(1, 2);
  assert.equal(await win.cursorInside(), true);
  assert.equal(await createWindowMembers(shell({ cursor_inside: false }).invoke).cursorInside(), false);
  assert.equal(await createWindowMembers(() => { throw new Error('no shell'); }).cursorInside(), true);
});

test('hiding the pill stores persist false, hides, writes and then broadcasts', async () => {
  const order = [];
  const cfg = { persist: true };
  let finishWrite;
  const hidePill = createHidePill({
    getCfg: async () => cfg,
    applyPillVisibility: () => order.push(`visibility persist=${cfg.persist}`),
    saveCfg: () => { order.push('write'); return new Promise((r) => { finishWrite = r; }); },
    broadcast: () => order.push('config-changed'),
  });
  const done = hidePill();
  await settle();
  assert.deepEqual(order, ['visibility persist=false', 'write']);
  finishWrite();
  await done;
  assert.deepEqual(order, ['visibility persist=false', 'write', 'config-changed']);
});

test('only a primary press outside every control drags', () => {
  const { window } = new JSDOM(`<body><div id="wgt"><span class="micro-logo">x</span>
    <button data-act="hmenu"><svg><path id="glyph"/></svg></button>
    <div class="tk" data-act="tasktog"><span class="tk-tx">t</span></div>
    <input id="in"><textarea id="ta"></textarea><svg id="ring"><rect id="r"/></svg></div></body>`);
  const d = window.document;
  const press = (el, button = 0) => startsDrag({ button, target: el });
  const cases = [
    ['the sprout', d.querySelector('.micro-logo'), 0, true],
    ['the transparent page', d.body, 0, true],
    ['the ring', d.getElementById('r'), 0, true],
    ['the right button', d.querySelector('.micro-logo'), 2, false],
    ['the middle button', d.body, 1, false],
    ['an icon inside a button', d.getElementById('glyph'), 0, false],
    ['a task row', d.querySelector('.tk-tx'), 0, false],
    ['an input', d.getElementById('in'), 0, false],
    ['a text area', d.getElementById('ta'), 0, false],
  ];
  for (const [name, el, button, want] of cases) assert.equal(press(el, button), want, name);

  const sent = [];
  installDrag(d, (cmd) => { sent.push(cmd); return Promise.resolve(null); });
  d.querySelector('.micro-logo').dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true, button: 0 }));
  d.querySelector('.tk-tx').dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true, button: 0 }));
  d.body.dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true, button: 2 }));
  assert.deepEqual(sent, ['start_drag']);
});

function positionRig({ bounds = { x: 300, y: 200, w: 90, h: 80 }, cfg = {} } = {}) {
  const rig = { cfg, sent: [], writes: 0 };
  installPositionMemory({
    onMoved: (handler) => { rig.moved = handler; return Promise.resolve(() => {}); },
    invoke: (cmd) => {
      rig.sent.push(cmd);
      return bounds instanceof Error ? Promise.reject(bounds.message) : Promise.resolve(bounds);
    },
    getCfg: () => rig.cfg,
    saveCfg: () => { rig.writes++; },
  });
  return rig;
}

test('a drag saves its place once, 400 ms after the last move', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const rig = positionRig();
  rig.moved({ payload: { x: 1, y: 1 } });
  t.mock.timers.tick(300);
  rig.moved({ payload: { x: 2, y: 2 } });
  t.mock.timers.tick(399);
  await settle();
  assert.deepEqual(rig.sent, []);
  t.mock.timers.tick(1);
  await settle();
  assert.deepEqual(rig.sent, ['get_bounds']);
  assert.deepEqual(rig.cfg.pos, { x: 300, y: 200 });
  assert.equal(rig.writes, 1);
});

test('no save before the settings load, on a failed query or a non-numeric place', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const cases = [
    ['settings not loaded', { cfg: null }, 0],
    ['query failed', { bounds: new Error('x'), cfg: { pos: { x: 5, y: 6 } } }, 1],
    ['x not a number', { bounds: { x: null, y: 4 }, cfg: { pos: { x: 5, y: 6 } } }, 1],
  ];
  for (const [name, opts, queries] of cases) {
    const rig = positionRig(opts);
    rig.moved({});
    t.mock.timers.tick(400);
    await settle();
    assert.equal(rig.sent.length, queries, name);
    assert.equal(rig.writes, 0, name);
    assert.deepEqual(rig.cfg, opts.cfg, name);
  }
});

test('the icons vanish within 200 ms of the cursor leaving, even without a leave event', async (t) => {
  t.mock.timers.enable({ apis: ['setInterval'] });
  const { window } = new JSDOM('<div id="wgt"></div>');
  const wgt = window.document.getElementById('wgt');
  let inside = true;
  let asks = 0;
  const hover = createHover({ wgt, cursorInside: () => { asks++; return Promise.resolve(inside); } });
  await hover.hoverOn();
  await hover.hoverOn();
  assert.equal(asks, 1, 'no second query once hovering');
  assert.ok(wgt.classList.contains('hov'));

  t.mock.timers.tick(200);
  await settle();
  assert.ok(wgt.classList.contains('hov'));

  inside = false;
  t.mock.timers.tick(200);
  await settle();
  assert.ok(!wgt.classList.contains('hov'));
  const after = asks;
  t.mock.timers.tick(1000);
  assert.equal(asks, after, 'the checks stop with the hover');
});
