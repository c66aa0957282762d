import { test } from 'node:test';
import assert from 'node:assert/strict';
import { timerClock } from '../src/face/fmt.js';
import { themeItem } from '../src/face/timer.js';
import { chipView } from '../src/face/chip.js';

test('the timer clock writes every clock form', () => {
  const cases = [
    [0, '0:00'], [59.9, '0:59'], [600, '10:00'], [3599, '59:59'], [3600, '1:00:00'],
    [86399, '23:59:59'], [86400, '1:00:00:00'], [86400 + 3600 + 60 + 1, '1:01:01:01'],
    [10 * 86400, '10:00:00:00'], [-5, '0:00'], [NaN, '0:00'], [undefined, '0:00'],
  ];
  for (const [sec, text] of cases) assert.equal(timerClock(sec), text, `timerClock(${sec})`);
});

test('the theme item names the theme a click switches to', () => {
  assert.deepEqual(themeItem('light'), { icon: '☾', label: 'Dark Mode' });
  for (const other of ['dark', '', undefined, null, 'Light', 'blue']) {
    assert.deepEqual(themeItem(other), { icon: '☀', label: 'Light Mode' }, String(other));
  }
});

test('the chip has three states', () => {
  assert.deepEqual(chipView({ update: null, updating: false }), { hidden: true });
  assert.deepEqual(chipView({ update: '1.0.19', updating: false }),
    { hidden: false, label: 'Update ready', button: 'Restart', disabled: false });
  assert.deepEqual(chipView({ update: true, updating: true }),
    { hidden: false, label: 'Updating…', button: 'Restarting…', disabled: true });
});
