import test, { mock } from 'node:test';
import assert from 'node:assert/strict';
import { onGoTab, onHudState, onPersistToggle, installListeners } from '../src/boot.js';
import { commit, hydrate } from '../src/config-store.js';
import { applyTheme, reloadConfig, reloadUsage, renderHeader, renderPersist, setTab } from '../src/frame.js';
import { stubClick, stubView, useViews } from '../testkit/views.js';
import { VIEWS } from '../src/view-list.js';
import { resetState, state } from '../src/state.js';
import { createFakeShell, fileBackedShell, settle } from '../../testkit/fake-shell.js';
import { click, loadPage } from '../testkit/page.js';

useViews(...VIEWS);

import { $ } from '../../shared/dom.js';
const visiblePanels = () => [...document.querySelectorAll('[data-panel]')].filter((p) => !p.hidden).map((p) => p.dataset.panel);

test('the skeleton', () => {
  loadPage();
  assert.deepEqual([...document.querySelectorAll('.mt-navi')].map((b) => b.dataset.tab),
    ['overview', 'stats', 'health', 'breaks', 'graphs', 'logs', 'notes', 'whatsnew', 'settings']);
  assert.deepEqual([...document.querySelectorAll('[data-panel]')].map((p) => p.dataset.panel),
    ['overview', 'graphs', 'stats', 'health', 'breaks', 'logs', 'notes', 'settings', 'whatsnew']);
  assert.deepEqual(visiblePanels(), ['overview']);
  assert.deepEqual([...$('mt').children].map((e) => e.id || e.className), ['welcome', 'mt-side', 'mt-main', 'insTip', 'ctxMenu']);
  assert.equal($('welcome').hidden, true);
  assert.equal($('dashUp').hidden, true);
  assert.equal($('brandVer').textContent, 'v1.0.14');
});

test('setTab and renderHeader', async (t) => {
  t.beforeEach(() => { resetState(); loadPage(); });

  await t.test('settings: panel, buttons, header texts, no span switcher', () => {
    document.querySelector('.mt-main').scrollTop = 200;
    setTab('settings');
    assert.deepEqual(visiblePanels(), ['settings']);
    assert.deepEqual([...document.querySelectorAll('.mt-navi.on')].map((b) => b.dataset.tab), ['settings']);
    assert.equal($('headTitle').textContent, 'Settings');
    assert.equal($('headSub').textContent, 'Manage your alerts & tracking');
    assert.equal($('mtSeg').hidden, true);
    assert.equal(document.querySelector('.mt-main').scrollTop, 0);
    assert.match(document.querySelector('[data-panel="settings"] .mt-card').style.animation, /mtRise/);
  });

  await t.test('the span switcher shows only on Insights and marks the span', () => {
    setTab('stats');
    assert.equal($('mtSeg').hidden, false);
    state.span = 1;
    renderHeader();
    assert.deepEqual([...document.querySelectorAll('.mt-segb.on')].map((b) => b.id), ['span1']);
  });

  await t.test('an unknown tab id takes the Overview texts', () => {
    state.tab = 'nope';
    renderHeader();
    assert.equal($('headTitle').textContent, 'Dashboard');
    assert.equal($('headSub').textContent, 'Your sitting & screen health');
  });

  await t.test('a tab\'s hooks run around its entrance, only for that tab', () => {
    const seen = [];
    useViews(...VIEWS, {
      name: 'probe', tab: 'logs',
      onOpen: () => seen.push(['before', Boolean(document.querySelector('[data-panel="logs"]').hidden)]),
      afterOpen: () => seen.push('after'),
    });
    setTab('notes'); setTab('logs'); setTab('overview');
    assert.deepEqual(seen, [['before', false], 'after']);
    useViews(...VIEWS);
  });
});

test('theme and the persistent-pill switch', () => {
  resetState();
  loadPage();
  state.cfg.theme = 'dark';
  applyTheme();
  assert.equal($('mt').classList.contains('dark'), true);
  assert.equal(document.body.style.background, 'rgb(11, 23, 18)');
  state.cfg.theme = 'light';
  applyTheme();
  assert.equal($('mt').classList.contains('dark'), false);
  assert.equal(document.body.style.background, '');
  for (const [persist, on] of [[false, false], [true, true], [undefined, true]]) {
    state.cfg.persist = persist;
    renderPersist();
    assert.equal($('persistSw').classList.contains('on'), on);
  }
});

test('click dispatcher', async (t) => {
  t.beforeEach(() => { resetState(); loadPage(); installListeners(); });

  await t.test('the first attribute in precedence order acts, and only it', () => {
    const notes = [];
    stubClick('data-noteid', (v) => notes.push(v));
    const box = document.createElement('div');
    box.innerHTML = '<button data-tab="settings" data-noteid="n1"><b>x</b></button>'
      + '<button data-act="close" data-tab="logs" data-span="2"></button>'
      + '<button data-toggle="pill:persist" data-theme="dark"></button>';
    document.body.append(box);
    globalThis.fernShell = fileBackedShell({});
    hydrate({});
    click(box.querySelector('b'));
    assert.deepEqual(notes, ['n1']);
    assert.equal(state.tab, 'overview');
    const [, second, third] = box.children;
    click(second);
    assert.equal(state.tab, 'logs');
    assert.equal(state.span, 0);
    assert.deepEqual(fernShell.called('close_dashboard'), []);
    click(third);
    assert.equal(state.cfg.theme, 'dark');
    assert.equal(state.cfg.persist, true);
  });

  await t.test('window buttons, span buttons, and clicks on nothing', async () => {
    const shell = createFakeShell();
    globalThis.fernShell = shell;
    const drawn = [];
    stubView('renderData', () => drawn.push('data'));
    stubView('renderLifetime', () => drawn.push('life'));
    click(document.querySelector('[data-act="min"] svg'));
    click(document.querySelector('[data-act="max"]'));
    click(document.querySelector('[data-act="close"]'));
    click($('span3'));
    click($('headTitle'));
    const odd = document.createElement('button');
    odd.dataset.act = 'nothing-here';
    document.body.append(odd);
    click(odd);
    assert.deepEqual(shell.calls.map((c) => c.cmd), ['win_minimize', 'win_toggle_maximize', 'close_dashboard']);
    assert.equal(state.span, 3);
    assert.deepEqual(drawn, ['data', 'life']);
    stubView('renderData', () => {});
    stubView('renderLifetime', () => {});
  });

  await t.test('header drag: a press on the title drags, a press on a button does not', () => {
    const shell = createFakeShell();
    globalThis.fernShell = shell;
    const press = (el, button = 0) => el.dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true, button }));
    press($('headTitle'));
    press($('headTitle'), 2);
    press(document.querySelector('[data-act="min"] svg'));
    press($('span1'));
    assert.equal(shell.called('start_drag').length, 1);
  });
});

test('native events', async (t) => {
  t.beforeEach(() => { resetState(); loadPage(); });
  t.afterEach(() => mock.timers.reset());

  await t.test('hud-state: live copy, paused, and a reload 500 ms after breaks rose', async () => {
    mock.timers.enable({ apis: ['setTimeout'] });
    const shell = createFakeShell({ load_usage: () => ({ d: { 'a.exe': 1 } }) });
    globalThis.fernShell = shell;
    let live = 0;
    stubView('renderLive', () => { live++; });
    onHudState({ payload: { elapsed: 30, breaks: 0, longest: 'x', hadBreak: 1, paused: true } });
    assert.deepEqual(state.hud, { elapsed: 30, breaks: 0, longest: 0, hadBreak: true });
    assert.equal(state.cfg.paused, true);
    assert.equal(live, 1);
    onHudState({ payload: { breaks: 2, paused: 'no' } });
    assert.equal(state.cfg.paused, true, 'only a bool is copied');
    mock.timers.tick(499);
    assert.equal(shell.called('load_usage').length, 0);
    mock.timers.tick(1);
    assert.equal(shell.called('load_usage').length, 1);
    await settle();
    assert.deepEqual(state.usage, { d: { 'a.exe': 1 } });
    for (const breaks of [2, 1, 0]) onHudState({ payload: { breaks } }); // same, fell, fell
    onHudState({ payload: null });
    mock.timers.tick(1000);
    assert.equal(shell.called('load_usage').length, 1, 'no reload unless the count rose');
    stubView('renderLive', () => {});
  });

  await t.test('go-tab: a known tab opens, an unknown one does not; both reload', async () => {
    const shell = createFakeShell({ load_config: () => ({ theme: 'dark' }), load_usage: () => ({}) });
    globalThis.fernShell = shell;
    onGoTab({ payload: 'home' });
    assert.equal(state.tab, 'overview');
    onGoTab({ payload: 'settings' });
    assert.equal(state.tab, 'settings');
    assert.equal($('headTitle').textContent, 'Settings');
    await settle();
    assert.equal(shell.called('load_usage').length, 2);
    assert.equal(shell.called('load_config').length, 2);
    assert.equal($('mt').classList.contains('dark'), true);
  });

  await t.test('a reload draws only a changed answer, a new minute, or when forced, and parses only a changed one', async () => {
    mock.timers.enable({ apis: ['Date'], now: 60000 * 1000 + 5000 });
    let file = { d: { 'a.exe': 1 } };
    globalThis.fernShell = createFakeShell({ load_usage: () => file });
    const copies = [];
    const drawn = [];
    stubView('renderData', () => {
      copies.push(state.usage);
      drawn.push(JSON.stringify(state.usage));
    });
    const reloadAfter = async (ms, options) => {
      mock.timers.tick(ms);
      await reloadUsage(options);
    };
    await reloadAfter(0);
    await reloadAfter(10000); // the same answer in the same minute
    assert.deepEqual(drawn, ['{"d":{"a.exe":1}}']);
    file = { d: { 'a.exe': 2 } };
    await reloadAfter(10000);
    await reloadAfter(40000); // the next minute, unchanged
    await reloadAfter(1000, { force: true });
    assert.deepEqual(drawn, ['{"d":{"a.exe":1}}', '{"d":{"a.exe":2}}', '{"d":{"a.exe":2}}', '{"d":{"a.exe":2}}']);
    // A file that stays as it is (a full disk) is drawn again every minute from the one copy parsed
    // when it came, not from a fresh copy of the whole history each time.
    assert.notEqual(copies[1], copies[0]);
    assert.equal(copies[2], copies[1]);
    assert.equal(copies[3], copies[1]);
    globalThis.fernShell = createFakeShell({ load_usage: () => { throw new Error('gone'); } });
    await reloadAfter(60000);
    assert.equal(drawn.length, 4, 'a failed load keeps the copy and draws nothing');
    assert.deepEqual(state.usage, file);
  });

  await t.test('persist-toggle flips and commits; twice leaves it as it was', async () => {
    const shell = fileBackedShell({ persist: true, pos: { x: 1, y: 2 } });
    globalThis.fernShell = shell;
    hydrate(shell.file());
    onPersistToggle();
    await settle();
    assert.equal(shell.file().persist, false);
    assert.equal($('persistSw').classList.contains('on'), false);
    onPersistToggle();
    await settle();
    assert.equal(shell.file().persist, true);
    assert.equal(shell.called('save_config').length, 2);
    assert.deepEqual(shell.file().pos, { x: 1, y: 2 });
  });

  await t.test('persist-toggle before the start-up read flips the stored value, not the default', async () => {
    const shell = fileBackedShell({ persist: false, theme: 'dark', warn: 25 });
    globalThis.fernShell = shell;
    onPersistToggle();
    await settle();
    assert.equal(shell.called('save_config').length, 0);
    hydrate(shell.file());
    await settle();
    assert.deepEqual([shell.file().persist, shell.file().theme, shell.file().warn], [true, 'dark', 25]);
  });
});

test('a settings read that overlaps a local write does not undo it', async () => {
  resetState();
  loadPage();
  const shell = fileBackedShell({ theme: 'light', sound: false, pos: { x: 1, y: 1 } });
  globalThis.fernShell = shell;
  hydrate(shell.file());
  // A reload (focus, go-tab, an earlier config-changed) reads the file before the click's write lands.
  let answerStale;
  const stale = shell.file();
  shell.handlers.load_config = () => new Promise((r) => { answerStale = () => r(stale); });
  const reload = reloadConfig();
  shell.handlers.load_config = () => shell.file();
  state.cfg.theme = 'dark';
  const written = commit();
  await written;
  answerStale();
  await reload;
  assert.equal(state.cfg.theme, 'dark');
  assert.equal($('mt').classList.contains('dark'), true);
  state.cfg.sound = true;
  await commit();
  assert.deepEqual([shell.file().theme, shell.file().sound], ['dark', true]);
  // With no write in between, a reload takes the file's values as they are.
  shell.handlers.save_config({ cfg: { ...shell.file(), theme: 'light' } });
  await reloadConfig();
  assert.equal(state.cfg.theme, 'light');
});

test('a write the pill puts back is written again, only for the keys the user changed', async (t) => {
  resetState();
  loadPage();
  mock.timers.enable({ apis: ['setTimeout'] });
  t.after(() => mock.timers.reset());
  const shell = fileBackedShell({ theme: 'light', nag: 30, pos: { x: 1, y: 1 } });
  globalThis.fernShell = shell;
  hydrate(shell.file());
  const save = shell.handlers.save_config;
  let clobbers = 1;
  // The pill's whole write, built before it saw ours, lands right after it; it also switched the theme.
  shell.handlers.save_config = (args) => {
    save(args);
    if (clobbers-- > 0) save({ cfg: { ...args.cfg, nag: 30, theme: 'dark' } });
    return null;
  };
  state.cfg.nag = 20;
  await commit();
  assert.equal(shell.file().nag, 30);
  await reloadConfig(); // our own config-changed: reads what the pill left
  assert.equal(state.cfg.nag, 30);
  mock.timers.tick(400);
  await settle();
  await settle();
  assert.deepEqual([shell.file().nag, shell.file().theme], [20, 'dark']);
  assert.equal(state.cfg.nag, 20);
  mock.timers.tick(400);
  await settle();
  assert.equal(shell.called('save_config').length, 2, 'verified: no further write');
  assert.deepEqual(state.expect, {});

  // A value that never sticks is written again a few times, then left alone.
  clobbers = Infinity;
  state.cfg.nag = 25;
  await commit();
  for (let i = 0; i < 6; i++) {
    mock.timers.tick(400);
    await settle();
    await settle();
  }
  assert.equal(shell.called('save_config').length, 2 + 1 + 3);
  assert.deepEqual(state.expect, {});
});
