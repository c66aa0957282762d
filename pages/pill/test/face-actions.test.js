import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makePill, makeState, settle } from '../testkit/face-fixture.js';
import { keepValidTasks, makeTask, newTaskId } from '../src/face/tasks.js';

const act = (pill, name) => pill.doc.querySelector(`[data-act="${name}"]`);
const visible = (pill) => ({
  menu: !pill.$('hmenu').hidden,
  tasks: !pill.$('tasks').hidden,
  input: !pill.$('tkInput').hidden,
  menuopen: pill.$('wgt').classList.contains('menuopen'),
  hmopen: pill.$('wgt').classList.contains('hmopen'),
});

test('the icons and a right-click switch between the menu and the task list', () => {
  const pill = makePill();
  pill.face.render();
  const none = { menu: false, tasks: false, input: false, menuopen: false, hmopen: false };
  const menu = { ...none, menu: true, menuopen: true, hmopen: true };
  const list = { ...none, tasks: true, menuopen: true };

  pill.click(act(pill, 'hmenu'));
  assert.deepEqual(visible(pill), menu);
  pill.click(act(pill, 'tasks'));
  assert.deepEqual(visible(pill), list);
  pill.click(act(pill, 'tasks'));
  assert.deepEqual(visible(pill), none);

  pill.click(act(pill, 'tasks'));
  const rc = new pill.dom.window.MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 });
  pill.doc.querySelector('.micro-logo').dispatchEvent(rc);
  assert.ok(rc.defaultPrevented, 'no native menu');
  assert.deepEqual(visible(pill), menu);

  const again = new pill.dom.window.MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 });
  pill.$('microTime').dispatchEvent(again);
  assert.ok(again.defaultPrevented);
  assert.deepEqual(visible(pill), menu);

  pill.click(act(pill, 'hmenu'));
  assert.deepEqual(visible(pill), none);
});

test('menu items close the menu and call their member; the theme item keeps it open', async () => {
  for (const [name, member] of [['open', 'openDashboard'], ['checkupd', 'checkForUpdates'], ['hidepill', 'hidePill']]) {
    const pill = makePill();
    pill.click(act(pill, 'hmenu'));
    pill.click(pill.doc.querySelector(`[data-act="${name}"] .hmi-i`));
    await settle();
    assert.equal(pill.named(member).length, 1, name);
    assert.equal(visible(pill).menu, false, name);
  }

  const pill = makePill();
  pill.click(act(pill, 'hmenu'));
  pill.click(pill.$('hmiThemeLabel'));
  await settle();
  assert.equal(pill.S.theme, 'light');
  assert.equal(pill.$('hmiThemeIcon').textContent, '☾');
  assert.equal(pill.$('hmiThemeLabel').textContent, 'Dark Mode');
  assert.ok(pill.$('root').classList.contains('light'));
  assert.equal(visible(pill).menu, true);
  assert.equal(pill.named('saveCfg').length, 1);
  pill.click(act(pill, 'theme'));
  assert.equal(pill.S.theme, 'dark');
});

test('a click outside any action does nothing', () => {
  const pill = makePill();
  pill.face.render();
  const before = pill.frames.length;
  pill.click(pill.$('microTime'));
  assert.equal(pill.frames.length, before);
  assert.deepEqual(pill.calls, []);
});

function openAdding(pill) {
  pill.face.render();
  pill.click(act(pill, 'tasks'));
  pill.click(act(pill, 'taskadd'));
  return pill.$('tkInput');
}

const rows = (pill) => [...pill.doc.querySelectorAll('#tkList .tk')].map((r) => ({
  text: r.querySelector('.tk-tx').textContent, done: r.classList.contains('done'), id: r.dataset.id,
}));

test('Enter adds the trimmed text and keeps the input open; blank input adds nothing', async () => {
  const pill = makePill({ S: makeState({ tasks: [] }) });
  const input = openAdding(pill);
  assert.equal(visible(pill).input, true);
  assert.equal(pill.$('tkAdd').hidden, true);
  assert.equal(input.maxLength, 80);
  assert.equal(pill.doc.activeElement, input);

  input.value = '   ';
  pill.key(input, 'Enter');
  assert.deepEqual(pill.S.tasks, []);

  input.value = '  water the fern  ';
  pill.key(input, 'Enter');
  await settle();
  assert.deepEqual(rows(pill), [{ text: 'water the fern', done: false, id: pill.S.tasks[0].id }]);
  assert.match(pill.S.tasks[0].id, /^[0-9a-z]+$/);
  assert.equal(input.value, '');
  assert.equal(visible(pill).input, true);
  assert.deepEqual(pill.named('saveConfig').at(-1)[1], { tasks: [{ id: pill.S.tasks[0].id, text: 'water the fern', done: false }] });
});

test('Escape discards the text; leaving the input adds it', () => {
  const pill = makePill({ S: makeState({ tasks: [] }) });
  const input = openAdding(pill);
  input.value = 'never mind';
  pill.key(input, 'Escape');
  assert.deepEqual(pill.S.tasks, []);
  assert.equal(visible(pill).input, false);
  assert.equal(pill.$('tkAdd').hidden, false);

  pill.click(act(pill, 'taskadd'));
  input.value = 'stretch';
  input.dispatchEvent(new pill.dom.window.FocusEvent('blur'));
  assert.deepEqual(rows(pill).map((r) => r.text), ['stretch']);
  assert.equal(input.value, '');
  assert.equal(visible(pill).input, false);
});

test('rows tick and remove by data-id, and show markup as text', async () => {
  const tasks = [
    { id: 'a"1', text: '<b>bold</b> & co', done: false },
    { id: 'b2', text: 'second', done: true },
  ];
  const pill = makePill({ S: makeState({ tasks }) });
  pill.face.renderTasks();
  pill.face.render();
  assert.equal(pill.doc.querySelector('#tkList b'), null);
  assert.deepEqual(rows(pill), [
    { text: '<b>bold</b> & co', done: false, id: 'a"1' },
    { text: 'second', done: true, id: 'b2' },
  ]);

  pill.click(pill.doc.querySelector('[data-id="a\\"1"] .tk-tx'));
  assert.equal(pill.S.tasks[0].done, true);
  pill.click(pill.doc.querySelector('[data-id="b2"] .tk-box'));
  assert.equal(pill.S.tasks[1].done, false);

  pill.click(pill.doc.querySelector('.tk-del[data-id="a\\"1"]'));
  await settle();
  assert.deepEqual(pill.S.tasks, [{ id: 'b2', text: 'second', done: false }]);
  assert.deepEqual(rows(pill).map((r) => r.id), ['b2']);
  assert.deepEqual(pill.named('saveConfig').at(-1)[1], { tasks: [{ id: 'b2', text: 'second', done: false }] });
});

test('a task keeps at most 80 characters and an id of time and four random characters', () => {
  assert.equal(makeTask(`  ${'x'.repeat(90)}  `, 'id').text, 'x'.repeat(80));
  assert.equal(makeTask(' \t\n ', 'id'), null);
  assert.equal(newTaskId(36 ** 3, () => 0.999), '1000zzzz');
});

test('stored entries without an id or a string text are dropped', () => {
  const stored = [
    { id: 'k1', text: 'keep' }, { text: 'no id' }, { id: '', text: 'empty id' }, { id: 'k2', text: 5 },
    null, 'text', { id: 7, text: 'numeric id' },
  ];
  assert.deepEqual(keepValidTasks(stored), [{ id: 'k1', text: 'keep' }, { id: 7, text: 'numeric id' }]);
  assert.deepEqual(keepValidTasks({ id: 'x', text: 'y' }), []);
  assert.deepEqual(keepValidTasks(undefined), []);

  const pill = makePill({ S: makeState({ tasks: keepValidTasks(stored) }) });
  pill.face.renderTasks();
  pill.click(pill.doc.querySelector('[data-id="7"]'));
  assert.equal(pill.S.tasks[1].done, true, 'a numeric id is found by its text');
});

test('the chip shows when an update waits and installs once', async () => {
  let fail;
  const pill = makePill({
    fs: {
      installUpdate: () => { pill.calls.push(['installUpdate']); return Promise.reject(fail); },
      pendingUpdate: () => Promise.resolve('1.0.19'),
    },
  });
  fail = 'No update downloaded';
  const chip = () => ({
    hidden: pill.$('uprow').hidden,
    label: pill.doc.querySelector('.uprow-tx').textContent,
    button: pill.doc.querySelector('.uprow-btn').textContent,
    disabled: pill.doc.querySelector('.uprow-btn').disabled,
  });
  pill.face.render();
  assert.equal(chip().hidden, true);

  await pill.face.askPendingUpdate();
  assert.deepEqual(chip(), { hidden: false, label: 'Update ready', button: 'Restart', disabled: false });

  pill.click(pill.doc.querySelector('.uprow-dot'));
  assert.equal(pill.named('installUpdate').length, 0, 'only the button installs');

  pill.click(pill.doc.querySelector('.uprow-btn'));
  await settle();
  assert.deepEqual(chip(), { hidden: false, label: 'Updating…', button: 'Restarting…', disabled: true });
  pill.face.onUpdateReady('1.0.20');
  pill.click(pill.doc.querySelector('.uprow-btn'));
  await settle();
  assert.equal(pill.named('installUpdate').length, 1);
  assert.deepEqual(chip(), { hidden: false, label: 'Updating…', button: 'Restarting…', disabled: true });
});

test('a package manager\'s copy: a check shows who updates it, with no button, and never installs', async () => {
  for (const [mode, system] of [['package manager', true], ['self', false], [undefined, false]]) {
    const pill = makePill({
      fs: {
        updateMode: () => (mode === undefined ? Promise.reject('old shell') : Promise.resolve(mode)),
        pendingUpdate: () => { pill.calls.push(['pendingUpdate']); return Promise.resolve(null); },
      },
    });
    await pill.face.askPendingUpdate();
    pill.face.render();
    assert.equal(pill.named('pendingUpdate').length, system ? 0 : 1, String(mode));
    pill.click(act(pill, 'hmenu'));
    pill.click(act(pill, 'checkupd'));
    await settle();
    assert.equal(pill.named('checkForUpdates').length, system ? 0 : 1, String(mode));
    assert.equal(pill.$('uprow').hidden, !system, String(mode));
    if (!system) continue;
    assert.equal(pill.doc.querySelector('.uprow-tx').textContent, 'Updated by your package manager');
    assert.equal(pill.doc.querySelector('.uprow-btn').hidden, true);
    pill.click(pill.doc.querySelector('.uprow-tx'));
    await settle();
    assert.equal(pill.$('uprow').hidden, true, 'a click puts the note away');
    assert.equal(pill.named('installUpdate').length, 0);
  }
});

test('an announcement without a version shows the chip; a failed ask shows nothing', async () => {
  const pill = makePill({ fs: { pendingUpdate: () => Promise.reject('down') } });
  await pill.face.askPendingUpdate();
  assert.equal(pill.$('uprow').hidden, true);
  pill.face.onUpdateReady(null);
  assert.equal(pill.S.update, true);
  assert.equal(pill.$('uprow').hidden, false);
  assert.equal(pill.doc.querySelector('.uprow-tx').textContent, 'Update ready');
});

test('the hover needs the cursor in the window and ends when it leaves', async () => {
  let inside = false;
  const pill = makePill({ fs: { cursorInside: () => Promise.resolve(inside) } });
  const micro = pill.$('micro');
  const wgt = pill.$('wgt');
  const move = () => micro.dispatchEvent(new pill.dom.window.MouseEvent('mousemove', { bubbles: true }));

  move();
  await settle();
  assert.equal(wgt.classList.contains('hov'), false, 'cursor reported outside');

  inside = true;
  move();
  await settle();
  assert.equal(wgt.classList.contains('hov'), true);

  micro.dispatchEvent(new pill.dom.window.MouseEvent('mouseleave'));
  assert.equal(wgt.classList.contains('hov'), false);
});
