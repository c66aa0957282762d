import { afterEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { deferred, settle } from '../../testkit/fake-shell.js';
import { ICON, startBridge, stopBridge } from '../testkit/bridge-env.js';

afterEach(stopBridge);

const DAY = '2026-7-6';
const NO_TALLY = { breaks: 0, longest: 0 };

test('idle under 20 s counts a second for the application in front', async () => {
  const env = await startBridge();
  env.io.idle = 19;
  await env.seconds(1);
  const cfg = await env.fs.getConfig();
  assert.equal(cfg.life.screenSec, 1);
  assert.deepEqual(env.ticks.at(-1), { idle: 19, app: 'Code.exe', day: DAY, tally: NO_TALLY });
  assert.equal(env.disk.usage[DAY]['Code.exe'], 1);
  assert.equal(env.disk.usage._hours[DAY][15], 1);
  assert.equal(env.disk.usage._hours[DAY].length, 24);

  env.io.idle = 20;
  await env.seconds(1);
  assert.equal(cfg.life.screenSec, 1);
  assert.deepEqual(env.ticks.at(-1), { idle: 20, app: '', day: DAY, tally: NO_TALLY });
  assert.equal(env.writes('get_idle_secs'), 2, 'the idle time every second');
  assert.equal(env.writes('get_active_app'), 1, 'the program in front only for the counted second');
});

test('the first second of a day creates its entry and saves at once, with the tally in force', async () => {
  const env = await startBridge({ config: { stats: { date: DAY, breaks: 2, longest: 900 } }, usage: { '2026-7-5': { 'a.exe': 5 }, _breaks: [] } });
  await env.seconds(1);
  const usage = env.disk.usage;
  assert.deepEqual(usage[DAY], { 'Code.exe': 1 });
  assert.deepEqual(usage._stats[DAY], { b: 2, l: 900, off: 0 });
  assert.deepEqual(usage._icons, { 'Code.exe': ICON });
  assert.deepEqual(usage['2026-7-5'], { 'a.exe': 5 }, 'the loaded history is kept');
  assert.equal(env.writes('save_usage'), 1, 'new day and new icon in the same second: one save');
  assert.deepEqual(Object.keys(env.shell.called('save_usage')[0].usage), ['2026-7-5', DAY, '_breaks', '_hours', '_icons', '_stats'],
    'sent with its keys in byte order, the new day among the others');
});

test('the document in memory keeps its keys in byte order as it grows, so it is saved as it is', async () => {
  // Loaded in order; the new day, application, icon, hours, rollup and break all sort among the others.
  const env = await startBridge({ usage: { '2026-7-10': { zed: 1 }, '2026-7-5': { 'a.exe': 5 }, _hours: { '2026-7-5': [] }, _icons: { zed: '' }, _stats: {}, x: 1 } });
  await env.seconds(1);
  env.io.app = 'Zoom';
  await env.seconds(1);
  env.fs.recordBreak({ sitSec: 100, breakSec: 130, reachedNag: false });
  await settle();
  const inOrder = (v) => v === null || typeof v !== 'object' ||
    (Object.values(v).every(inOrder) && (Array.isArray(v) || Object.keys(v).every((k, i, ks) => i === 0 || Buffer.compare(Buffer.from(ks[i - 1]), Buffer.from(k)) < 0)));
  const usage = env.bridge.state.usage;
  assert.ok(inOrder(usage), JSON.stringify(usage));
  assert.deepEqual(Object.keys(usage), ['2026-7-10', '2026-7-5', DAY, '_breaks', '_hours', '_icons', '_stats', 'x']);
  assert.deepEqual(Object.keys(usage[DAY]), ['Code.exe', 'Zoom']);
  assert.deepEqual(env.shell.called('save_usage').at(-1).usage, usage, 'the last save sent it all');
});

test('a new application gets its icon asked once and is saved in that second', async () => {
  const env = await startBridge({ usage: { [DAY]: { 'Code.exe': 10 }, _icons: { 'Code.exe': '' } } });
  await env.seconds(3);
  assert.equal(env.writes('save_usage'), 0);
  assert.equal(env.writes('get_app_icon'), 0, 'a stored "" is never asked again');
  env.io.app = 'firefox-esr';
  await env.seconds(1);
  assert.equal(env.writes('get_app_icon'), 1);
  assert.equal(env.writes('save_usage'), 1);
  assert.equal(env.disk.usage._icons['firefox-esr'], ICON);
  await env.seconds(5);
  assert.equal(env.writes('get_app_icon'), 1);
  assert.equal(env.disk.usage[DAY]['Code.exe'], 13);
});

test('an icon that fails or is empty is stored as ""', async () => {
  for (const answer of [() => { throw 'no icon'; }, () => null, () => ({ exe: 'Code.exe', icon: '' })]) {
    const env = await startBridge({ handlers: { get_app_icon: answer } });
    await env.seconds(2);
    assert.equal(env.disk.usage._icons['Code.exe'], '');
    assert.equal(env.writes('get_app_icon'), 1);
    stopBridge();
  }
});

test('an icon of another program, in front by the time it was asked, is not stored and is asked again', async () => {
  const OTHER = 'data:image/png;base64,T1RIRVI=';
  // The program in front changes between the two questions of the first second, and back after it.
  const answers = [{ exe: 'firefox-esr', icon: OTHER }, { exe: 'code.exe', icon: OTHER }, { exe: 'Code.exe', icon: ICON }];
  const env = await startBridge({ handlers: { get_app_icon: () => answers.shift() } });
  await env.seconds(1);
  assert.equal(env.writes('get_app_icon'), 1);
  assert.equal(env.bridge.state.usage._icons?.['Code.exe'], undefined, 'nothing stored under the name counted');
  assert.equal(env.bridge.state.usage._icons?.['firefox-esr'], undefined, 'nor under the other name, which was not counted');
  await env.seconds(1);
  assert.equal(env.writes('get_app_icon'), 2, 'asked again on the next second');
  assert.equal(env.bridge.state.usage._icons?.['Code.exe'], undefined, 'a name differing in letter case is another program');
  await env.seconds(1);
  assert.deepEqual(env.disk.usage._icons, { 'Code.exe': ICON }, 'its own icon stored and saved');
  await env.seconds(3);
  assert.equal(env.writes('get_app_icon'), 3, 'and never asked for again');
  assert.equal(env.bridge.state.usage[DAY]['Code.exe'], 6, 'every second counted meanwhile');
});

test('settings every 30 counted seconds and every 60 s; usage every 30 counted application seconds', async () => {
  const env = await startBridge({ usage: { [DAY]: { 'Code.exe': 1 }, _icons: { 'Code.exe': ICON } } });
  await env.seconds(29);
  assert.equal(env.writes('save_config'), 0);
  assert.equal(env.writes('save_usage'), 0);
  await env.seconds(1);
  assert.equal(env.writes('save_config'), 1);
  assert.equal(env.writes('save_usage'), 1);
  assert.equal(env.disk.config.life.screenSec, 30);
  assert.equal(env.disk.usage[DAY]['Code.exe'], 31);

  // own windows and untracked applications count screen time but no usage
  env.io.app = 'fernstroll';
  await env.seconds(29);
  assert.equal(env.writes('save_usage'), 1);
  assert.equal(env.writes('save_config'), 1);
  await env.seconds(1);
  assert.equal(env.writes('save_config'), 3, 'the 60 s write and the 30th counted second');
  assert.equal(env.disk.config.life.screenSec, 60);
  assert.equal(env.writes('save_usage'), 1);
});

test('paused: nothing counted, no 60 s write, the tick still runs', async () => {
  const env = await startBridge({ config: { paused: true } });
  await env.seconds(61);
  const cfg = await env.fs.getConfig();
  assert.equal(cfg.life.screenSec, 0);
  assert.equal(env.writes('save_config'), 0);
  assert.equal(env.writes('save_usage'), 0);
  assert.equal(env.writes('get_active_app'), 0, 'the application is never asked');
  assert.equal(env.ticks.length, 61);
  assert.deepEqual(env.ticks.at(-1), { idle: 0, app: '', day: DAY, tally: NO_TALLY });
});

test('own windows, untracked and differently cased names', async () => {
  const env = await startBridge({ config: { noTrack: { 'code.exe': true } } });
  for (const app of ['fernstroll', 'Fernstroll.EXE', 'Code.exe', 'code.exe', '', 'CODE.EXE']) {
    env.io.app = app;
    await env.seconds(1);
    assert.equal(env.ticks.at(-1).app, app, 'the tick carries the name so its context applies');
  }
  const cfg = await env.fs.getConfig();
  assert.equal(cfg.life.screenSec, 6);
  assert.deepEqual(env.bridge.state.usage, {}, 'no usage, hours, icon or rollup');
  assert.equal(env.writes('get_app_icon'), 0);

  const two = await startBridge();
  for (const app of ['Code.exe', 'code.exe', 'code.exe']) {
    two.io.app = app;
    await two.seconds(1);
  }
  assert.deepEqual(two.bridge.state.usage[DAY], { 'Code.exe': 1, 'code.exe': 2 });
  assert.deepEqual(Object.keys(two.bridge.state.usage._icons), ['Code.exe', 'code.exe']);
});

test('a failing probe', async (t) => {
  const fail = () => { throw 'x'; };
  await t.test('the idle query: idle reads 0, so the second counts with the application in front', async () => {
    const env = await startBridge({ handlers: { get_idle_secs: fail } });
    env.io.idle = 300;
    await env.seconds(1);
    assert.equal((await env.fs.getConfig()).life.screenSec, 1);
    assert.deepEqual(env.ticks.at(-1), { idle: 0, app: 'Code.exe', day: DAY, tally: NO_TALLY });
    assert.equal(env.bridge.state.usage[DAY]['Code.exe'], 1);
  });
  await t.test('the application query alone: the second is still screen time, with no application', async () => {
    const env = await startBridge({ handlers: { get_active_app: fail } });
    env.io.idle = 3;
    await env.seconds(1);
    assert.equal((await env.fs.getConfig()).life.screenSec, 1);
    assert.deepEqual(env.ticks.at(-1), { idle: 3, app: '', day: DAY, tally: NO_TALLY });
    assert.deepEqual(env.bridge.state.usage, {});
  });
});

test('seconds before 04:00 go to the previous logical day, in their own clock hour', async () => {
  const env = await startBridge({ at: new Date(2026, 6, 6, 2, 30).getTime() });
  await env.seconds(1);
  assert.equal(env.disk.usage['2026-7-5']['Code.exe'], 1);
  assert.equal(env.disk.usage._hours['2026-7-5'][2], 1);
});

test('a day shift changed from 4 to 6 at 05:00 counts into the previous date again', async () => {
  const env = await startBridge({ at: new Date(2026, 6, 6, 5, 0).getTime() });
  await env.seconds(1);
  env.disk.config = { ...env.disk.config, dayStart: 6 };
  env.fs.onConfigChanged(() => {});
  env.shell.fire('config-changed');
  await settle();
  await env.seconds(1);
  const usage = env.bridge.state.usage;
  assert.deepEqual(usage['2026-7-6'], { 'Code.exe': 1 }, 'the earlier entry stays');
  assert.deepEqual(usage['2026-7-5'], { 'Code.exe': 1 });
  assert.equal(usage._hours['2026-7-5'][5], 1);
});

test('a failed save is retried once after 150 ms with the document as it is by then', async () => {
  let fails = 0;
  const env = await startBridge({
    handlers: {
      save_usage: () => {
        fails += 1;
        throw 'tmp write: No space left on device';
      },
    },
  });
  await env.seconds(1);
  assert.equal(env.writes('save_usage'), 1);
  await env.wait(100);
  assert.equal(env.writes('save_usage'), 1, 'not before 150 ms');
  await env.wait(50);
  assert.equal(env.writes('save_usage'), 2);
  assert.equal(env.shell.called('save_usage')[1].usage[DAY]['Code.exe'], 1);
  await env.wait(1000);
  assert.equal(fails, 2, 'the second failure is dropped');
  assert.equal(env.bridge.state.usage[DAY]['Code.exe'], 2, 'counting goes on in memory');
});

test('nothing is counted or written before both documents are loaded', async () => {
  const usageLoad = deferred();
  const env = await startBridge({ boot: false, handlers: { load_usage: () => usageLoad.promise } });
  await env.seconds(5);
  assert.equal(env.ticks.length, 0);
  assert.equal(env.writes('get_idle_secs'), 0);
  env.fs.recordBreak({ sitSec: 10, breakSec: 200, reachedNag: false });
  env.shell.fire('quit-requested');
  await settle();
  assert.equal(env.writes('save_config'), 0);
  assert.equal(env.writes('save_usage'), 0);
  assert.equal(env.writes('quit_app'), 1, 'the program still ends');

  usageLoad.resolve({ '2026-7-1': { 'old.exe': 100 } });
  await env.booted;
  await env.seconds(1);
  assert.deepEqual(env.disk.usage['2026-7-1'], { 'old.exe': 100 }, 'the first save holds the loaded history');
  assert.equal((await env.fs.getConfig()).life.breaks, 0, 'the early break was not folded');
});

test('quit flush: rollup only when today has usage, then settings, usage, quit', async () => {
  const env = await startBridge({ config: { stats: { date: DAY, breaks: 3, longest: 50 } }, usage: { _stats: { '2026-7-5': { b: 1, l: 2, off: 3 } } } });
  env.shell.fire('quit-requested');
  await settle();
  assert.deepEqual(env.shell.calls.filter((c) => c.cmd.startsWith('save') || c.cmd === 'quit_app').map((c) => c.cmd), ['save_config', 'save_usage', 'quit_app']);
  assert.deepEqual(env.disk.usage, { _stats: { '2026-7-5': { b: 1, l: 2, off: 3 } } });

  const used = await startBridge({ config: { stats: { date: DAY, breaks: 3, longest: 50 } }, usage: { [DAY]: { 'a.exe': 4 }, _stats: { [DAY]: { off: 120 } } } });
  used.shell.fire('quit-requested');
  await settle();
  assert.deepEqual(used.disk.usage._stats[DAY], { b: 3, l: 50, off: 120 });
  assert.equal(used.writes('quit_app'), 1);
});

test('crossing the day boundary while running starts the new day at its first counted second', async () => {
  const env = await startBridge({
    at: new Date(2026, 6, 6, 3, 59, 57).getTime(),
    config: { stats: { date: '2026-7-5', breaks: 4, longest: 300 } },
    usage: { _icons: { 'Code.exe': '' } },
  });
  await env.seconds(2); // 03:59:58, 03:59:59
  assert.equal(env.writes('save_usage'), 1, 'the first second of 2026-7-5 in this run');
  await env.seconds(1); // 04:00:00
  assert.equal(env.writes('save_usage'), 2);
  const usage = env.disk.usage;
  assert.deepEqual(usage['2026-7-5'], { 'Code.exe': 2 });
  assert.deepEqual(usage['2026-7-6'], { 'Code.exe': 1 });
  assert.equal(usage._hours['2026-7-6'][4], 1);
  assert.deepEqual(usage._stats['2026-7-5'], { b: 4, l: 300, off: 0 });
  assert.deepEqual(usage._stats['2026-7-6'], { b: 0, l: 0, off: 0 }, 'the new day counts its own breaks');
  assert.deepEqual(env.ticks.at(-1).day, '2026-7-6');
  assert.deepEqual((await env.fs.getConfig()).stats, { date: '2026-7-6', breaks: 0, longest: 0 });
});
