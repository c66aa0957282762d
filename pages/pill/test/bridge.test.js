import { afterEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { settle } from '../../testkit/fake-shell.js';
import { startBridge, stopBridge } from '../testkit/bridge-env.js';
import { createEngine } from '../src/engine/engine.js';
import { dashDefaults, keysChangedBy, pillDefaults } from '../../shared/config-keys.js';

afterEach(stopBridge);

const DAY = '2026-7-6';
const cmds = (env) => env.shell.calls.map((c) => c.cmd);

// The dashboard's write: read the file, set its own keys, write it back, announce it.
function dashboardWrite(env, keys) {
  const file = env.disk.handlers.load_config();
  Object.assign(file, keys);
  env.disk.handlers.save_config({ cfg: file });
  env.shell.fire('config-changed');
}

test('boot without a settings file: shown, on top, hotkeys off, not moved', async () => {
  const env = await startBridge();
  assert.deepEqual(cmds(env), ['load_config', 'load_usage', 'set_overlay_aot', 'enable_hotkeys', 'show_window']);
  assert.deepEqual(env.shell.called('set_overlay_aot')[0], { on: true });
  assert.deepEqual(env.shell.called('enable_hotkeys')[0], { on: false });
  assert.equal(env.disk.config, undefined, 'nothing written at start');
});

test('boot restores a stored position before showing and honours persist', async () => {
  const cases = [
    [{ pos: { x: 10, y: 20 } }, [['move_window', { x: 10, y: 20 }], ['show_window', {}]]],
    [{ pos: { x: null, y: 10 } }, [['show_window', {}]]],
    [{ pos: 'here', persist: false, aot: false, hotkeys: true }, [['hide_window', {}]]],
  ];
  for (const [config, want] of cases) {
    const env = await startBridge({ config });
    const windowCalls = env.shell.calls.filter((c) => /^(move|show|hide)_window$/.test(c.cmd));
    assert.deepEqual(windowCalls.map((c) => [c.cmd, c.args]), want, JSON.stringify(config));
    stopBridge();
  }
  const env = await startBridge({ config: { aot: false, hotkeys: true } });
  assert.deepEqual(env.shell.called('set_overlay_aot')[0], { on: false });
  assert.deepEqual(env.shell.called('enable_hotkeys')[0], { on: true });
});

test('the first pill write holds every pill key, drops mini and sync, keeps unknown keys', async () => {
  const env = await startBridge({ config: { warn: 20, mini: true, sync: 1, handAdded: 'x' } });
  await env.fs.saveConfig({ theme: 'light' });
  const written = env.disk.config;
  const expected = { ...pillDefaults(DAY), warn: 20, theme: 'light', handAdded: 'x' };
  assert.deepEqual(written, expected);
  assert.deepEqual(env.shell.emitted.map((e) => e.event), ['config-changed']);
});

test('the pill\'s writes change only the keys the settings table gives it', async () => {
  // Every key stored, so no write merely fills in a default; warn, nag and brk are stored as the
  // engine cannot use them, view as the pill no longer shows.
  const stored = {
    ...pillDefaults(DAY), ...dashDefaults(), persist: true, theme: 'light', warn: 0, nag: 'x', brk: 0, view: 0,
    pos: { x: 1, y: 2 }, sens: 'High', show: { breaks: false, longest: true, since: true },
  };
  const env = await startBridge({ config: stored, handlers: { get_bounds: () => ({ x: 40, y: 50, w: 100, h: 60 }) } });
  const engine = createEngine({ fs: env.fs, hourNow: () => 12 });
  engine.applySettings(await env.fs.getConfig());

  engine.S.theme = 'dark'; // the menu's theme item
  await engine.saveCfg();
  await env.fs.saveConfig({ tasks: [{ id: 1, text: 'stretch', done: false }] });
  engine.registerBreak(200); // the tally and the lifetime counters
  env.shell.move();
  await env.wait(400); // the position memory
  await env.fs.hidePill();
  await env.seconds(30); // the 30th counted second's write
  await settle();

  const changed = Object.keys(stored).filter((k) => JSON.stringify(env.disk.config[k]) !== JSON.stringify(stored[k]));
  assert.deepEqual(changed.sort(), ['brk', 'life', 'nag', 'persist', 'pos', 'stats', 'tasks', 'theme', 'view', 'warn']);
  const allowed = new Set(keysChangedBy('pill'));
  for (const k of changed) assert.ok(allowed.has(k), `${k} is not the pill's to change`);
  assert.deepEqual([env.disk.config.warn, env.disk.config.nag], [12, 30], 'as the engine reads them');
});

test('a dashboard change reaches memory and stays in the following pill writes', async () => {
  const env = await startBridge();
  const seen = [];
  env.fs.onConfigChanged((cfg) => seen.push(cfg.updateCheckHours));
  await env.fs.saveConfig({});
  await settle();
  dashboardWrite(env, { updateCheckHours: 6, goal: 5, aot: false, hotkeys: true, theme: 'light' });
  await settle();
  assert.deepEqual(seen, [undefined, 6], 'the own write\'s announcement runs the callback too');
  const cfg = await env.fs.getConfig();
  assert.equal(cfg.updateCheckHours, 6);
  assert.equal(cfg.goal, 5);
  assert.deepEqual(env.shell.called('set_overlay_aot').at(-1), { on: false });
  assert.deepEqual(env.shell.called('enable_hotkeys').at(-1), { on: true });
  await env.seconds(60);
  assert.equal(env.disk.config.updateCheckHours, 6);
  assert.equal(env.disk.config.theme, 'light');
});

test('a failed re-read ends the handling without the callback', async () => {
  for (const answer of [() => { throw 'x'; }, () => [1], () => null]) {
    const env = await startBridge({ handlers: {} });
    env.shell.handlers.load_config = answer;
    let called = 0;
    env.fs.onConfigChanged(() => called++);
    env.shell.fire('config-changed');
    await settle();
    assert.equal(called, 0);
    stopBridge();
  }
});

test('persist turned off on the dashboard hides the pill once, with the engine listening too', async () => {
  const env = await startBridge();
  const seen = [];
  env.fs.onConfigChanged((cfg) => seen.push(cfg.persist));
  assert.equal(env.shell.listenerCount('config-changed'), 1);
  const reads = env.writes('load_config');
  dashboardWrite(env, { persist: false });
  await settle();
  assert.equal(env.writes('hide_window'), 1);
  assert.equal(env.writes('load_config'), reads + 1, 'one read of the file for the announcement');
  assert.deepEqual(seen, [false]);
  dashboardWrite(env, { persist: true });
  await settle();
  assert.equal(env.writes('show_window'), 2);
});

test('a pill write retried across a dashboard write keeps the dashboard keys', async () => {
  let failNext = true;
  const env = await startBridge();
  const save = env.disk.handlers.save_config;
  env.shell.handlers.save_config = (args) => {
    if (failNext) {
      failNext = false;
      throw 'rename: Device or resource busy';
    }
    return save(args);
  };
  env.fs.onConfigChanged(() => {});
  await env.seconds(30); // the 30th counted second starts a settings write, which fails
  assert.equal(env.writes('save_config'), 1);
  dashboardWrite(env, { brkSec: 300, noTrack: { 'zoom': true } });
  await settle();
  await env.wait(150); // the retry
  await settle();
  assert.equal(env.writes('save_config'), 2);
  const cfg = await env.fs.getConfig();
  assert.equal(env.disk.config.brkSec, 300);
  assert.deepEqual(env.disk.config.noTrack, { zoom: true });
  assert.equal(cfg.brkSec, 300);
  assert.equal(env.disk.config.life.screenSec, 30, 'the retry carries the counters too');
});

test('a pill write landing after a dashboard write, before its announcement is handled', async () => {
  const env = await startBridge();
  env.fs.onConfigChanged(() => {});
  // the dashboard's file write is done, its announcement is still on the way
  const file = env.disk.handlers.load_config();
  env.disk.handlers.save_config({ cfg: { ...file, sound: true, warn: 15 } });
  env.fs.recordBreak({ sitSec: 100, breakSec: 130, reachedNag: false });
  await settle();
  assert.equal(env.disk.config.sound, true);
  assert.equal(env.disk.config.warn, 15);
  assert.equal(env.disk.config.life.breaks, 1);
  env.shell.fire('config-changed');
  await settle();
  const cfg = await env.fs.getConfig();
  assert.equal(cfg.sound, true);
  assert.equal(cfg.warn, 15);
});

test('the pill\'s own change is not undone by an announcement handled before its write', async () => {
  const env = await startBridge();
  env.fs.onConfigChanged(() => {});
  dashboardWrite(env, { theme: 'dark', ring: true });
  const themed = env.fs.saveConfig({ theme: 'light' }); // the menu's theme item, just after
  await themed;
  await settle();
  const cfg = await env.fs.getConfig();
  assert.equal(cfg.theme, 'light');
  assert.equal(cfg.ring, true);
  assert.equal(env.disk.config.theme, 'light');
  assert.equal(env.disk.config.ring, true);
});

test('saveStats stamps today on the counts given; hidePill hides, writes and announces', async () => {
  const env = await startBridge({ at: new Date(2026, 6, 6, 23, 0).getTime() });
  await env.fs.saveStats({ breaks: 2, longest: 400 });
  assert.deepEqual(env.disk.config.stats, { date: DAY, breaks: 2, longest: 400 });
  env.clock.ms = new Date(2026, 6, 7, 5, 0).getTime();
  await env.fs.saveStats({ breaks: 3 });
  assert.deepEqual(env.disk.config.stats, { date: '2026-7-7', breaks: 3, longest: 400 });

  const before = env.shell.calls.length;
  await env.fs.hidePill();
  const after = env.shell.calls.slice(before).map((c) => c.cmd);
  assert.deepEqual(after, ['hide_window', 'load_config', 'save_config']);
  assert.equal(env.disk.config.persist, false);
  assert.equal(env.shell.emitted.at(-1).event, 'config-changed');
});

test('a settings write is retried once after 150 ms, then dropped', async () => {
  const env = await startBridge({ handlers: { save_config: () => { throw 'no config dir'; } } });
  const done = env.fs.saveStats({ breaks: 1 });
  await settle();
  assert.equal(env.writes('save_config'), 1);
  await env.wait(150);
  await done;
  assert.equal(env.writes('save_config'), 2);
  await env.wait(1000);
  assert.equal(env.writes('save_config'), 2);
});

test('a registered break is folded into both documents and both are saved', async () => {
  const env = await startBridge({ at: new Date(2026, 6, 6, 3, 30).getTime() });
  env.fs.recordBreak({ sitSec: 1800, breakSec: 300, reachedNag: true });
  await settle();
  const { life } = env.disk.config;
  assert.deepEqual([life.breaks, life.nagSessions, life.longBreakSec, life.lastActiveDay], [1, 1, 300, '2026-7-5']);
  assert.deepEqual(env.disk.usage._stats, { '2026-7-5': { off: 300 } });
  assert.deepEqual(env.disk.usage._breaks, [{ t: env.clock.ms - 300000, dur: 300, sit: 1800 }]);
});

test('the window members and the position memory', async () => {
  const env = await startBridge({ handlers: { get_bounds: () => ({ x: 40, y: 50, w: 100, h: 60 }), cursor_inside: () => { throw 'x'; } } });
  await env.fs.menuOpenFit(200, 300);
  await env.fs.menuCloseFit(120, 40);
  const tail = env.shell.calls.slice(-4).map((c) => [c.cmd, c.args]);
  assert.deepEqual(tail, [
    ['get_bounds', {}],
    ['resize_on_monitor', { width: 200, height: 300 }],
    ['resize', { width: 120, height: 40 }],
    ['move_window', { x: 40, y: 50 }],
  ]);
  assert.equal(await env.fs.cursorInside(), true, 'a failed query counts as inside');

  env.shell.move();
  await env.wait(300);
  env.shell.move();
  await env.wait(399);
  assert.equal(env.writes('save_config'), 0);
  await env.wait(1);
  await settle();
  assert.equal(env.writes('save_config'), 1, 'one save 400 ms after the last move');
  assert.deepEqual(env.disk.config.pos, { x: 40, y: 50 });
  assert.equal(env.shell.emitted.length, 0, 'no announcement for a position');
});

test('presses on controls or with other buttons never start a drag', async () => {
  const { createWindowMembers } = await import('../src/bridge/window.js');
  const { JSDOM } = await import('jsdom');
  const dom = new JSDOM('<div id="wgt"><span id="t">0:00</span><button id="b"><i id="bi"></i></button><div data-act="tasktog"><span id="row"></span></div><input id="in"></div>');
  const $ = (id) => dom.window.document.getElementById(id);
  const sent = [];
  const win = createWindowMembers({ invoke: (cmd) => (sent.push(cmd), Promise.resolve(null)) });
  const cases = [['t', 0, 1], ['wgt', 0, 1], ['t', 2, 0], ['b', 0, 0], ['bi', 0, 0], ['row', 0, 0], ['in', 0, 0]];
  for (const [id, button, drags] of cases) {
    sent.length = 0;
    win.onPress({ button, target: $(id) });
    assert.equal(sent.length, drags, `${id} button ${button}`);
  }
});

test('a place with a missing coordinate is neither saved nor returned to', async () => {
  const env = await startBridge({ handlers: { get_bounds: () => ({ x: 40, y: null, w: 100, h: 60 }) } });
  await env.fs.menuOpenFit(200, 300);
  await env.fs.menuCloseFit(120, 40);
  assert.ok(!env.shell.calls.some((c) => c.cmd === 'move_window' && c.args.y === null), 'no move to a broken place');
  env.shell.move();
  await env.wait(400);
  await settle();
  assert.equal(env.writes('save_config'), 0);
});
