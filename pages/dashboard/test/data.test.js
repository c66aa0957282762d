import test from 'node:test';
import assert from 'node:assert/strict';
import { appIcon, pretty, isHidden } from '../src/catalog.js';
import { commit, hydrate, loadConfig, whenHydrated } from '../src/config-store.js';
import { stubView, useViews } from '../testkit/views.js';
import { resetState, state } from '../src/state.js';
import { createFakeShell, fileBackedShell, settle } from '../../testkit/fake-shell.js';
import { DASH_KEYS, keysChangedBy } from '../../shared/config-keys.js';

useViews();

test('hydrate fallbacks', async (t) => {
  t.beforeEach(() => resetState());

  await t.test('zero thresholds fall back, zero break threshold and active hour are kept', () => {
    hydrate({ warn: 0, brkSec: 0, activeFrom: 0, activeTo: null, goal: 0, theme: '' });
    assert.equal(state.cfg.warn, 12);
    assert.equal(state.cfg.brkSec, 0);
    assert.equal(state.cfg.activeFrom, 0);
    assert.equal(state.cfg.activeTo, 18);
    assert.equal(state.cfg.goal, 3);
    assert.equal(state.cfg.theme, 'light');
  });

  await t.test('notif and track are merged over their defaults', () => {
    hydrate({});
    assert.deepEqual(state.cfg.notif, { reminders: true, celebrate: true, summary: true, weekly: false, milestone: true });
    assert.deepEqual(state.cfg.track, { idle: true });
    hydrate({ notif: { weekly: true }, track: { idle: false } });
    assert.deepEqual(state.cfg.notif, { reminders: true, celebrate: true, summary: true, weekly: true, milestone: true });
    assert.deepEqual(state.cfg.track, { idle: false });
  });

  await t.test('true-unless-false and true-when-set switches', () => {
    hydrate({});
    assert.equal(state.cfg.persist, true);
    assert.equal(state.cfg.aot, true);
    assert.equal(state.cfg.sound, false);
    hydrate({ persist: false, aot: 0, openDash: null, sound: 1, ring: 'yes', hotkeys: 0 });
    assert.equal(state.cfg.persist, false);
    assert.equal(state.cfg.aot, true, 'only false turns it off');
    assert.equal(state.cfg.openDash, true);
    assert.equal(state.cfg.sound, true);
    assert.equal(state.cfg.ring, true);
    assert.equal(state.cfg.hotkeys, false);
  });

  await t.test('dayStart must be a number; life and the maps must be objects', () => {
    hydrate({ dayStart: 0, life: { breaks: 4 }, hideApps: { 'x.exe': true } });
    assert.equal(state.cfg.dayStart, 0);
    assert.equal(state.dayStart, 0);
    assert.deepEqual(state.life, { breaks: 4 });
    assert.deepEqual(state.cfg.hideApps, { 'x.exe': true });
    hydrate({ dayStart: '6', life: 3, hideApps: [] });
    assert.equal(state.dayStart, 4);
    assert.deepEqual(state.life, {});
    assert.deepEqual(state.cfg.hideApps, {});
  });

  await t.test('a value that is not an object hydrates as empty', () => {
    for (const v of [null, [], 'text', 7]) {
      hydrate(v);
      assert.equal(state.cfg.warn, 12);
      assert.equal(state.cfg.persist, true);
    }
  });
});

test('loadConfig never fails', async () => {
  const cases = [[() => { throw 'boom'; }, {}], [() => null, {}], [() => [1], {}], [() => ({ warn: 5 }), { warn: 5 }]];
  for (const [h, want] of cases) {
    globalThis.fernShell = createFakeShell({ load_config: h });
    assert.deepEqual(await loadConfig(), want);
  }
});

test('commit', async (t) => {
  t.beforeEach(() => resetState());

  await t.test('writes exactly the 32 dashboard keys over the file and keeps the others', async () => {
    const pillKeys = { pos: { x: 3, y: 4 }, view: 2, tasks: [{ id: 1, text: 'a', done: false }], stats: { date: '2026-1-1', breaks: 2, longest: 60 },
      life: { breaks: 9 }, brk: 2, sens: 'Med', mystery: 'kept', warn: 20 };
    const shell = fileBackedShell(pillKeys);
    globalThis.fernShell = shell;
    hydrate(shell.file());
    state.cfg.nag = 45;
    assert.equal(await commit(), true);
    const file = shell.file();
    assert.equal(DASH_KEYS.length, 32);
    assert.deepEqual(Object.keys(file).sort(), [...new Set([...Object.keys(pillKeys), ...DASH_KEYS])].sort());
    for (const k of DASH_KEYS) assert.deepEqual(file[k], state.cfg[k], k);
    for (const k of ['pos', 'view', 'tasks', 'stats', 'life', 'brk', 'sens', 'mystery']) assert.deepEqual(file[k], pillKeys[k], k);
    const allowed = new Set(keysChangedBy('dash'));
    for (const k of Object.keys(file)) {
      if (JSON.stringify(file[k]) !== JSON.stringify(pillKeys[k])) assert.ok(allowed.has(k), `${k} is not the dashboard's to change`);
    }
    assert.equal(file.warn, 20);
    assert.equal(file.nag, 45);
    assert.deepEqual(shell.emitted, [{ event: 'config-changed', payload: null }]);
  });

  await t.test('redraws at once, before the file round trip', async () => {
    let drawn = 0;
    stubView('renderSettings', () => { drawn++; });
    globalThis.fernShell = fileBackedShell({});
    hydrate({});
    const p = commit();
    assert.equal(drawn, 1);
    await p;
    stubView('renderSettings', () => {});
  });

  await t.test('a failed save is silent and announces nothing', async () => {
    const shell = createFakeShell({ load_config: () => ({}), save_config: () => { throw 'tmp write: full'; } });
    globalThis.fernShell = shell;
    hydrate({});
    assert.equal(await commit(), false);
    assert.deepEqual(shell.emitted, []);
    assert.equal(shell.called('save_config').length, 1, 'no retry');
  });

  await t.test('a failed load writes only the dashboard keys', async () => {
    const shell = createFakeShell({ load_config: () => { throw 'x'; }, save_config: () => null });
    globalThis.fernShell = shell;
    hydrate({});
    await commit();
    assert.deepEqual(Object.keys(shell.called('save_config')[0].cfg).sort(), [...DASH_KEYS].sort());
  });

  await t.test('before the first hydrate, waits for it and never writes the in-memory defaults', async () => {
    const shell = fileBackedShell({ theme: 'dark', warn: 20, persist: false, pos: { x: 1, y: 1 } });
    globalThis.fernShell = shell;
    const p = commit();
    await settle();
    assert.equal(shell.called('save_config').length, 0);
    let flipped;
    whenHydrated(() => { flipped = state.cfg.persist; });
    hydrate(shell.file());
    assert.equal(flipped, false, 'queued work sees the hydrated values');
    await p;
    const file = shell.file();
    assert.equal(file.theme, 'dark');
    assert.equal(file.warn, 20);
    assert.equal(file.persist, false);
    assert.deepEqual(file.pos, { x: 1, y: 1 });
  });
});

test('catalogue', async (t) => {
  t.beforeEach(() => resetState());

  await t.test('pretty', () => {
    const cases = [
      ['NOTEPAD.EXE', { name: 'NOTEPAD', cat: 'Other', sub: 'App' }],
      ['my tool', { name: 'My tool', cat: 'Other', sub: 'App' }],
      ['.exe', { name: 'Unknown', cat: 'Other', sub: 'App' }],
      ['Code.exe', { name: 'VS Code', cat: 'Other', sub: 'Editor' }],
      ['chrome.exe', { name: 'Chrome', cat: 'Browser', sub: 'Web browser' }],
      ['steamwebhelper.exe', { name: 'Steam', cat: 'Games', sub: 'Games launcher' }],
      ['fernstroll.exe', { name: 'Fernstroll', cat: 'System', sub: 'System tray' }],
      ['firefox-esr', { name: 'Firefox', cat: 'Browser', sub: 'Web browser' }],
      ['gedit', { name: 'Gedit', cat: 'Other', sub: 'App' }],
    ];
    for (const [exe, want] of cases) assert.deepEqual(pretty(exe, state.cfg), want, exe);
    state.cfg.catOverride = { 'code.exe': 'Games', 'chrome.exe': '' };
    assert.equal(pretty('Code.exe', state.cfg).cat, 'Games');
    assert.equal(pretty('chrome.exe', state.cfg).cat, 'Browser', 'an empty override is not set');
  });

  await t.test('hidden applications by lower-cased name', () => {
    state.cfg.hideApps = { 'slack.exe': true, 'zoom.exe': false };
    assert.equal(isHidden('Slack.EXE', state.cfg), true);
    assert.equal(isHidden('zoom.exe', state.cfg), false);
    assert.equal(isHidden('toString', state.cfg), false);
  });

  await t.test('appIcon: the probed picture, else an escaped letter badge', () => {
    state.usage = { _icons: { 'a.exe': 'data:image/png;base64,AA"x', 'b.exe': '' } };
    assert.equal(appIcon({ name: 'A', cat: 'Other', exe: 'a.exe' }, state.usage._icons),
      '<span class="mt-ai mt-aiimg"><img src="data:image/png;base64,AA&quot;x" alt=""></span>');
    assert.equal(appIcon({ name: 'bee', cat: 'Browser', exe: 'b.exe' }, state.usage._icons),
      '<span class="mt-ai" style="background:#4a90d9">B</span>');
    assert.match(appIcon({ name: '<x', cat: 'Weird', exe: 'c.exe' }, state.usage._icons), /background:#e0a53a">&lt;</);
  });
});
