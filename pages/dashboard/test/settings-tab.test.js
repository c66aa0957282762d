import test from 'node:test';
import assert from 'node:assert/strict';
import { installListeners } from '../src/boot.js';
import { hydrate } from '../src/config-store.js';
import { DASH_KEYS } from '../../shared/config-keys.js';
import { dayKeyAt } from '../../shared/daykey.js';
import { VIEWS } from '../src/view-list.js';
import { stubView, useViews } from '../testkit/views.js';
import { applyLadder, hmLabel, renderSettings, SET_SLIDERS } from '../src/settings-tab.js';
import { resetState, state, viewData } from '../src/state.js';
import { checkNow, installUpdate, showDashUpdate, showUpdateMode } from '../src/updates.js';
import { createFakeShell, fileBackedShell, settle } from '../../testkit/fake-shell.js';
import { click, loadPage } from '../testkit/page.js';

useViews(...VIEWS);

import { $ } from '../../shared/dom.js';
const sliderLabel = (key, v) => SET_SLIDERS.find((s) => s.key === key).label(v);
const tog = (name) => document.querySelector(`[data-toggle="${name}"]`);

test('slider value labels', () => {
  const cases = [
    ['warn', 12, '12m'], ['nag', 45, '45m'], ['nag', 90, '1h 30m'], ['warning', 120, '2h'], ['insane', 360, '6h'],
    ['brkSec', 45, '45s'], ['brkSec', 60, '1m'], ['brkSec', 75, '1.25m'], ['brkSec', 90, '1.5m'], ['brkSec', 105, '1.75m'],
    ['brkSec', 300, '5m'], ['goal', 3, '3'], ['dayStart', 0, '12a'], ['dayStart', 4, '4a'],
    ['goalMax', 120, '2h'], ['goalMax', 150, '2.5h'], ['goalMax', 450, '7.5h'], ['goalMax', 720, '12h'],
    ['updateCheckHours', 12, '12h'], ['activeFrom', 9, '9a'], ['activeTo', 18, '6p'], ['activeFrom', 0, '12a'],
    ['activeTo', 12, '12p'], ['activeTo', 23, '11p'],
  ];
  for (const [key, v, want] of cases) assert.equal(sliderLabel(key, v), want, `${key} ${v}`);
  assert.equal(hmLabel(59), '59m');
});

test('the ladder rule', () => {
  const base = { warn: 12, nag: 30, warning: 60, critical: 120, insane: 240 };
  const cases = [
    ['nudge dragged above the stand-up alert', { warn: 45 }, { warn: 45, nag: 50, warning: 60, critical: 120, insane: 240 }],
    ['insane dragged below critical', { insane: 100 }, { insane: 125 }],
    ['equal neighbours', { warn: 60, nag: 60 }, { warn: 60, nag: 65, warning: 70 }],
    ['a stored 8 only clamps when warn is 5', { warn: 5, nag: 8 }, { warn: 5, nag: 10 }],
    ['a stored 8 is pushed above warn 12 first', { nag: 8 }, { nag: 17 }],
    ['a cascade up the chain', { warn: 60, nag: 20, warning: 20, critical: 20, insane: 20 },
      { warn: 60, nag: 65, warning: 70, critical: 75, insane: 80 }],
    ['the top is clamped', { warn: 60, nag: 120, warning: 180, critical: 240, insane: 240 }, { insane: 245 }],
    ['numbers stored as text', { nag: '30', warning: '25' }, { nag: 30, warning: 35 }],
  ];
  for (const [name, given, want] of cases) {
    const cfg = { ...base, ...given };
    applyLadder(cfg);
    const expected = { ...base, ...given, ...want };
    for (const k of Object.keys(base)) expected[k] = Number(expected[k]);
    assert.deepEqual(cfg, expected, name);
    const chain = Object.keys(base).map((k) => cfg[k]);
    assert.ok(chain.every((v, i) => i === 0 || v > chain[i - 1]), `${name}: strictly increasing`);
  }
});

test('Settings panel', async (t) => {
  let shell;
  t.beforeEach(() => {
    resetState();
    loadPage();
    installListeners();
    shell = fileBackedShell({ warn: 12, nag: 30, pos: { x: 5, y: 6 }, life: { breaks: 3 }, tasks: [] });
    globalThis.fernShell = shell;
    hydrate(shell.file());
    renderSettings();
  });

  const drag = (key, value, release = true) => {
    const input = document.querySelector(`input[data-setkey="${key}"]`);
    input.value = String(value);
    input.dispatchEvent(new window.Event('input', { bubbles: true }));
    if (release) input.dispatchEvent(new window.Event('change', { bubbles: true }));
    return input;
  };

  await t.test('every slider is drawn with its value and range', () => {
    for (const s of SET_SLIDERS) {
      const input = $(s.box).querySelector('input.mt-setrange');
      assert.equal(input.dataset.setkey, s.key);
      assert.deepEqual([input.min, input.max, input.step], [s.min, s.max, s.step].map(String), s.key);
      assert.equal(Number(input.value), state.cfg[s.key], s.key);
      assert.equal($(`${s.box}V`).textContent, s.label(state.cfg[s.key]));
    }
  });

  await t.test('a drag changes memory and the label only; the release applies the ladder and writes', async () => {
    drag('warn', 45, false);
    assert.equal(state.cfg.warn, 45);
    assert.equal($('warnOptsV').textContent, '45m');
    assert.equal(state.cfg.nag, 30);
    await settle();
    assert.equal(shell.called('save_config').length, 0);
    drag('warn', 45);
    await settle();
    const file = shell.file();
    assert.deepEqual([file.warn, file.nag, file.warning], [45, 50, 60]);
    assert.deepEqual(file.pos, { x: 5, y: 6 });
    assert.deepEqual(file.life, { breaks: 3 });
    assert.equal(Number(document.querySelector('input[data-setkey="nag"]').value), 50);
    assert.deepEqual(shell.emitted, [{ event: 'config-changed', payload: null }]);
  });

  await t.test('releasing the break goal also applies the ladder and writes all 32 keys', async () => {
    state.cfg.nag = 8;
    drag('goal', 5);
    await settle();
    const file = shell.file();
    assert.equal(file.goal, 5);
    assert.equal(file.nag, 17);
    for (const k of DASH_KEYS) assert.ok(Object.hasOwn(file, k), k);
  });

  await t.test('dragging the day start moves the page day keys at once', () => {
    const at = new Date(2026, 6, 6, 2, 0).getTime();
    const keyAt = (ms) => dayKeyAt(ms, viewData().dayStart);
    assert.equal(keyAt(at), '2026-7-5');
    const input = drag('dayStart', 0, false);
    assert.equal(keyAt(at), '2026-7-6');
    assert.equal($('dayStartOptsV').textContent, '12a');
    renderSettings();
    assert.equal(document.querySelector('input[data-setkey="dayStart"]'), input, 'a redraw keeps the element being dragged');
    assert.equal(input.value, '0');
  });

  await t.test('switches flip their setting and commit', async () => {
    const cases = [
      ['notif:weekly', () => state.cfg.notif.weekly, true],
      ['track:activity', () => state.cfg.paused, true, false],
      ['track:idle', () => state.cfg.track.idle, false],
      ['track:sound', () => state.cfg.sound, true],
      ['track:aot', () => state.cfg.aot, false],
      ['track:opendash', () => state.cfg.openDash, false],
      ['cfgbool:gameHard', () => state.cfg.gameHard, true],
      ['cfgbool:hotkeys', () => state.cfg.hotkeys, true],
      ['app:updateauto', () => state.cfg.updateAutoCheck, false],
      ['pill:persist', () => state.cfg.persist, false],
    ];
    for (const [name, read, want, shown = want] of cases) {
      click(tog(name));
      assert.equal(read(), want, name);
      assert.equal(tog(name).classList.contains('on'), shown, `${name} drawn`);
    }
    await settle();
    const file = shell.file();
    assert.deepEqual([file.paused, file.track, file.gameHard, file.persist, file.updateAutoCheck],
      [true, { idle: false }, true, false, false]);
    assert.equal($('upIntRow').classList.contains('dim'), true);
    assert.equal(shell.called('save_config').length, cases.length);
  });

  await t.test('switch groups fill their cards', () => {
    const rows = (id) => [...$(id).querySelectorAll('.mt-tog')].map((b) => b.dataset.toggle);
    assert.deepEqual(rows('notifRows'), ['notif:reminders', 'notif:celebrate', 'notif:summary', 'notif:weekly', 'notif:milestone']);
    assert.deepEqual(rows('trackRows'), ['track:activity', 'track:idle', 'track:sound', 'track:aot', 'track:opendash', 'track:boot']);
    assert.deepEqual(rows('pauseRows'), ['cfgbool:pauseMeeting', 'cfgbool:pauseRelax', 'cfgbool:gameHard', 'cfgbool:activeHours']);
    assert.deepEqual(rows('pillRows'), ['cfgbool:ring', 'cfgbool:breakCountdown', 'cfgbool:hotkeys']);
    assert.equal(tog('track:activity').classList.contains('on'), true, 'on while not paused');
    assert.equal($('activeHoursRow').classList.contains('dim'), true);
    click(tog('cfgbool:activeHours'));
    assert.equal($('activeHoursRow').classList.contains('dim'), false);
  });

  await t.test('a paused flag from the pill shows at the next full redraw', () => {
    state.cfg.paused = true;
    assert.equal(tog('track:activity').classList.contains('on'), true);
    renderSettings();
    assert.equal(tog('track:activity').classList.contains('on'), false);
  });

  await t.test('launch at startup goes to the system and shows what it answers', async () => {
    shell.handlers.set_autostart = () => false; // the system refuses
    click(tog('track:boot'));
    assert.equal(tog('track:boot').classList.contains('on'), true);
    await settle();
    assert.equal(tog('track:boot').classList.contains('on'), false);
    assert.deepEqual(shell.called('set_autostart'), [{ enable: true }]);
    shell.handlers.set_autostart = () => { throw 'gone'; };
    click(tog('track:boot'));
    await settle();
    assert.equal(state.boot, true, 'a failed call keeps the flipped state');
    assert.equal(shell.called('save_config').length, 0);
    assert.ok(!Object.hasOwn(shell.file(), 'boot'));
  });

  await t.test('theme buttons', async () => {
    click(document.querySelector('[data-theme="dark"]'));
    assert.equal($('mt').classList.contains('dark'), true);
    assert.equal(document.querySelector('.mt-sgb.on').dataset.theme, 'dark');
    await settle();
    assert.equal(shell.file().theme, 'dark');
  });

  await t.test('reset stats emits, zeroes the live copy and redraws', () => {
    state.hud = { elapsed: 900, breaks: 4, longest: 600, hadBreak: true };
    let drawn = 0;
    stubView('renderLive', () => { drawn++; });
    click(document.querySelector('[data-act="reset"]'));
    click(document.querySelector('[data-act="reset"]'));
    assert.deepEqual(shell.emitted, [{ event: 'reset-stats', payload: null }, { event: 'reset-stats', payload: null }]);
    assert.deepEqual(state.hud, { elapsed: 0, breaks: 0, longest: 0, hadBreak: false });
    assert.equal(drawn, 2);
    assert.equal(shell.called('save_config').length, 0);
    stubView('renderLive', () => {});
  });
});

test('update controls', async (t) => {
  t.beforeEach(() => { resetState(); loadPage(); });

  await t.test('check now: checking, then a version, nothing, or a failed call', async () => {
    const cases = [
      [() => '1.0.19', 'Update ready (v1.0.19) — hit "Update & restart" in the sidebar.'],
      [() => null, "You're on the latest version."],
      [() => { throw 'no runtime'; }, "Couldn't check just now — try again."],
    ];
    for (const [answer, want] of cases) {
      globalThis.fernShell = createFakeShell({ check_for_updates: answer });
      const p = checkNow();
      assert.equal($('upNowBtn').disabled, true);
      assert.equal($('upNowBtn').textContent, 'Checking…');
      assert.equal($('upNowStatus').textContent, 'Checking for the latest version…');
      await p;
      assert.equal($('upNowBtn').disabled, false);
      assert.equal($('upNowBtn').textContent, 'Check now');
      assert.equal($('upNowStatus').textContent, want);
    }
  });

  await t.test('update & restart is restored after a rejection', async () => {
    globalThis.fernShell = createFakeShell({ install_update: () => { throw 'No update downloaded'; } });
    const p = installUpdate();
    assert.equal($('dashUpBtn').textContent, 'Restarting…');
    assert.equal($('dashUpBtn').disabled, true);
    await p;
    assert.equal($('dashUpBtn').textContent, 'Update & restart');
    assert.equal($('dashUpBtn').disabled, false);
  });

  await t.test('a package manager\'s copy says who updates it instead of checking, and never shows the card', () => {
    const rows = ['upAutoRow', 'upIntRow', 'upNowRow'];
    for (const [mode, checks] of [['self', true], [null, true], ['package manager', false]]) {
      loadPage();
      showUpdateMode(mode);
      for (const id of rows) assert.equal($(id).hidden, !checks, `${mode}: ${id}`);
      assert.equal($('upSysRow').hidden, checks, String(mode));
      showDashUpdate('1.0.19');
      assert.equal($('dashUp').hidden, !checks, `${mode}: the sidebar card`);
    }
    assert.equal($('upSysRow').textContent, "UpdatesThis copy is updated by the system's package manager");
  });

  await t.test('the sidebar card names the version when it has one', () => {
    showDashUpdate(null);
    assert.equal($('dashUp').hidden, false);
    assert.equal($('dashUpV').textContent, 'A new version is downloaded');
    showDashUpdate('1.0.19');
    assert.equal($('dashUpV').textContent, 'Version 1.0.19 is downloaded');
  });
});
