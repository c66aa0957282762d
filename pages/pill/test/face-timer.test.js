import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makePill, makeState } from '../testkit/face-fixture.js';
import { timerClock } from '../src/face/fmt.js';
import { SHARE_REPAINT_MS } from '../../shared/pulse.js';

const shown = (pill) => ({
  cls: pill.$('microTime').className,
  text: pill.$('microTime').textContent,
  sprout: pill.doc.querySelector('.micro-logo').textContent,
});

test('the timer takes the stage as its class and shows the sit, or the time away on a break', () => {
  const cases = [
    [{ t: 65 }, 'fresh', 'timer tmicro fresh', '1:05'],
    [{ t: 800 }, 'warn', 'timer tmicro warn', '13:20'],
    [{ t: 1900 }, 'nag', 'timer tmicro nag', '31:40'],
    [{ t: 3700 }, 'warning', 'timer tmicro warning', '1:01:40'],
    [{ t: 7300 }, 'critical', 'timer tmicro critical', '2:01:40'],
    [{ t: 14500 }, 'insane', 'timer tmicro insane', '4:01:40'],
    [{ t: 900, onBreak: true, restElapsed: 150, curIdle: 150 }, 'ignored', 'timer tmicro rest', '2:30'],
  ];
  for (const [over, stage, cls, text] of cases) {
    const pill = makePill({ S: makeState(over), stage });
    pill.face.render();
    pill.advance(SHARE_REPAINT_MS); // a pulsing stage's text may wait that long for the pulse's repaint
    assert.deepEqual(shown(pill), { cls, text, sprout: '🌱' }, `${stage} ${JSON.stringify(over)}`);
  }
});

test('the break countdown runs from 20 s of idle until the break starts', () => {
  const pill = makePill({ S: makeState({ t: 800, breakCountdown: true, brkSec: 120 }), stage: 'warn' });
  const at = (over) => { Object.assign(pill.S, over); pill.face.render(); return shown(pill); };
  assert.deepEqual(at({ curIdle: 19 }), { cls: 'timer tmicro warn', text: '13:20', sprout: '🌱' });
  assert.deepEqual(at({ curIdle: 20 }), { cls: 'timer tmicro fresh counting', text: '1:40', sprout: '🌿' });
  assert.deepEqual(at({ curIdle: 119 }), { cls: 'timer tmicro fresh counting', text: '0:01', sprout: '🌿' });
  // The engine has entered the break by now.
  assert.deepEqual(at({ curIdle: 120, onBreak: true, restElapsed: 120 }),
    { cls: 'timer tmicro rest', text: '2:00', sprout: '🌱' });
});

test('a zero or missing threshold counts down from 120 s; the option off never counts down', () => {
  for (const brkSec of [0, undefined, null]) {
    const pill = makePill({ S: makeState({ breakCountdown: true, brkSec, curIdle: 30 }) });
    pill.face.render();
    assert.equal(pill.$('microTime').textContent, '1:30', `brkSec ${brkSec}`);
  }
  const off = makePill({ S: makeState({ t: 300, curIdle: 60 }) });
  off.face.render();
  assert.deepEqual(shown(off), { cls: 'timer tmicro fresh', text: '5:00', sprout: '🌱' });
});

function ringPill(over, stage = 'fresh') {
  const pill = makePill({ S: makeState({ ring: true, ...over }), stage });
  const wgt = pill.$('wgt');
  // jsdom does no layout: a card of 100 x 35 gives a rectangle of 96.5 x 31.5, outline 228.96.
  Object.defineProperty(wgt, 'offsetWidth', { value: 100 });
  Object.defineProperty(wgt, 'offsetHeight', { value: 35 });
  pill.face.render();
  const rect = pill.$('pillProgRect');
  return {
    pill,
    ring: {
      dash: rect.getAttribute('stroke-dasharray'),
      offset: rect.getAttribute('stroke-dashoffset'),
      cls: rect.getAttribute('class'),
    },
  };
}

test('the ring traces the outline by progress, break and countdown', () => {
  const cases = [
    ['a sit of 0 already shows 4 %', { t: 0 }, 'fresh', { dash: '228.96', offset: '219.80', cls: 'pp-fg fresh' }],
    ['half-way to nag', { t: 900 }, 'warn', { dash: '228.96', offset: '114.48', cls: 'pp-fg warn' }],
    ['a break fills it', { t: 100, onBreak: true, restElapsed: 300 }, 'x', { dash: '228.96', offset: '0.00', cls: 'pp-fg rest' }],
    ['countdown start shows five sixths', { t: 2000, breakCountdown: true, curIdle: 20 }, 'nag',
      { dash: '228.96', offset: '38.16', cls: 'pp-fg fresh' }],
    ['countdown end shows almost nothing', { t: 2000, breakCountdown: true, curIdle: 119 }, 'nag',
      { dash: '228.96', offset: '227.05', cls: 'pp-fg fresh' }],
  ];
  for (const [name, over, stage, want] of cases) {
    assert.deepEqual(ringPill(over, stage).ring, want, name);
  }
});

test('the ring sits inside the card with half-height corners and shows only while on', () => {
  const { pill } = ringPill({});
  const rect = pill.$('pillProgRect');
  assert.equal(pill.$('pillProg').getAttribute('viewBox'), '0 0 100 35');
  assert.deepEqual(['x', 'y', 'width', 'height', 'rx', 'ry'].map((a) => rect.getAttribute(a)),
    ['1.75', '1.75', '96.5', '31.5', '15.75', null]);
  assert.ok(pill.$('wgt').classList.contains('hasring'));
  pill.S.ring = false;
  pill.face.render();
  assert.ok(!pill.$('wgt').classList.contains('hasring'));
});

test('the theme class and the theme item follow S.theme', () => {
  const pill = makePill();
  const cases = [['light', true, '☾', 'Dark Mode'], ['dark', false, '☀', 'Light Mode'],
    [undefined, false, '☀', 'Light Mode'], ['Light', false, '☀', 'Light Mode']];
  for (const [theme, light, icon, label] of cases) {
    pill.S.theme = theme;
    pill.face.render();
    assert.equal(pill.$('root').classList.contains('light'), light, String(theme));
    assert.equal(pill.$('hmiThemeIcon').textContent, icon);
    assert.equal(pill.$('hmiThemeLabel').textContent, label);
  }
});

test('the first render shows the view, marks the card and leaves unchanged nodes alone', () => {
  const pill = makePill({ S: makeState({ t: 61 }) });
  assert.ok(pill.$('microView').hidden);
  pill.face.render();
  assert.ok(!pill.$('microView').hidden);
  assert.ok(pill.$('wgt').classList.contains('micro'));

  const changes = [];
  new pill.dom.window.MutationObserver((list) => changes.push(...list))
    .observe(pill.$('root'), { subtree: true, childList: true, attributes: true, characterData: true });
  pill.face.render();
  pill.S.t = 62;
  pill.face.render();
  return new Promise((resolve) => setImmediate(resolve)).then(() => {
    // One second later only the timer's last digit changed.
    assert.equal(changes.length, 1);
    assert.equal(changes[0].type, 'characterData');
    assert.equal(changes[0].target.parentNode, pill.$('microTime').lastChild);
    assert.equal(pill.$('microTime').textContent, '1:02');
  });
});

test('every digit of the timer has a box of its own and the colons stay text between them', () => {
  const pill = makePill({ S: makeState({ t: 4000 }) });
  pill.face.render();
  const parts = [...pill.$('microTime').childNodes].map((n) => (n.nodeType === 3 ? n.data : `[${n.className} ${n.textContent}]`));
  assert.deepEqual(parts, ['[dg 1]', ':', '[dg 0]', '[dg 6]', ':', '[dg 4]', '[dg 0]']);
});

test('a new second rewrites only the digits that differ; a longer text lays the boxes out again', async () => {
  // [before, after, digits rewritten (null: laid out again)]
  const cases = [
    [61, 62, ['2']],
    [69, 70, ['1', '0']],
    [62, 62, []],
    [599, 600, null], // 9:59 -> 10:00 gains a character
    [3599, 3600, null], // 59:59 -> 1:00:00
  ];
  for (const [before, after, rewritten] of cases) {
    const pill = makePill({ S: makeState({ t: before }) });
    pill.face.render();
    const changes = [];
    new pill.dom.window.MutationObserver((list) => changes.push(...list))
      .observe(pill.$('microTime'), { subtree: true, childList: true, characterData: true });
    pill.S.t = after;
    pill.face.render();
    await new Promise((resolve) => setImmediate(resolve));
    const label = `${before} -> ${after}`;
    if (rewritten) {
      assert.ok(changes.every((r) => r.type === 'characterData'), label);
      assert.deepEqual(changes.map((r) => r.target.data), rewritten, label);
    } else {
      assert.ok(changes.some((r) => r.type === 'childList' && r.target === pill.$('microTime')), label);
    }
    assert.equal(pill.$('microTime').textContent, timerClock(after), label);
  }
});
