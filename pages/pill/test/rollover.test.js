// The logical day changing under a running pill (the clock set back, dayStart changed): the real
// bridge and engine together, so the tally in the settings, the rollups in the usage document and
// the hud-state all have to agree.
import { afterEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { createEngine } from '../src/engine/engine.js';
import { bootEngine } from '../src/engine/boot.js';
import { settle } from '../../testkit/fake-shell.js';
import { ICON, startBridge, stopBridge } from '../testkit/bridge-env.js';

afterEach(stopBridge);

const MIN = 60000;
// Enough counted seconds for the periodic usage save to carry the rollups.
const SAVE_SECONDS = 31;
const at = (d, h, m) => new Date(2026, 6, d, h, m, 0).getTime();

async function pillAt({ ms, config, usage }) {
  const env = await startBridge({ at: ms, config, usage });
  const hud = [];
  env.fs.pushHud = (h) => hud.push(h);
  const face = { render() {}, renderTasks() {}, onUpdateReady() {}, askPendingUpdate: async () => {} };
  const engine = createEngine({ fs: env.fs });
  await bootEngine(engine, face);
  await settle();
  return { env, engine, hud };
}

// One break of two minutes, registered on the second tick back.
async function takeBreak(env) {
  env.io.idle = 130;
  await env.seconds(1);
  env.io.idle = 0;
  await env.seconds(1);
}

async function setDayStart(env, hours) {
  env.disk.config = { ...env.disk.config, dayStart: hours };
  env.shell.fire('config-changed');
  await settle();
}

const seen = (day) => ({ [day]: { 'Code.exe': 600 } });
const roll = (b, l, off) => ({ b, l, off });

// Each case: where the pill starts, what it has stored, what changes the day, and what every stored
// day holds afterwards. `tally` is today's count as the settings, the rollup and the hud show it.
const CASES = [
  {
    name: 'the clock set back 10 minutes across the day start',
    ms: at(6, 4, 4),
    config: { stats: { date: '2026-7-6', breaks: 0, longest: 0 } },
    usage: { ...seen('2026-7-5'), ...seen('2026-7-6'), _stats: { '2026-7-5': roll(4, 3328, 900), '2026-7-6': roll(0, 0, 0) } },
    async change(env) {
      env.clock.ms -= 10 * MIN;
    },
    today: '2026-7-5',
    // the break taken after the change counts on from the stored four
    tally: { breaks: 5, longest: 3328 },
    days: { '2026-7-5': { b: 5, l: 3328 }, '2026-7-6': { b: 0, l: 0 } },
  },
  {
    name: 'the clock set back a day',
    ms: at(6, 15, 0),
    config: { stats: { date: '2026-7-6', breaks: 2, longest: 100 } },
    usage: { ...seen('2026-7-5'), ...seen('2026-7-6'), _stats: { '2026-7-5': roll(8, 3977, 1200), '2026-7-6': roll(2, 100, 240) } },
    async change(env) {
      env.clock.ms -= 24 * 60 * MIN;
    },
    today: '2026-7-5',
    tally: { breaks: 9, longest: 3977 },
    days: { '2026-7-5': { b: 9, l: 3977 }, '2026-7-6': { b: 2, l: 100 } },
  },
  {
    // today's rollup was last saved before the latest break: the tally in the settings is ahead
    name: 'dayStart 4, 6 and back to 4 at 05:15',
    ms: at(6, 5, 15),
    config: { dayStart: 4, stats: { date: '2026-7-6', breaks: 3, longest: 500 } },
    usage: { ...seen('2026-7-5'), ...seen('2026-7-6'), _stats: { '2026-7-5': roll(7, 2000, 800), '2026-7-6': roll(2, 400, 300) } },
    async change(env, hud) {
      await setDayStart(env, 6);
      await env.seconds(3);
      assert.deepEqual([hud.at(-1).breaks, hud.at(-1).longest], [7, 2000], 'the earlier day counts on from its own');
      await setDayStart(env, 4);
    },
    today: '2026-7-6',
    tally: { breaks: 4, longest: 500 },
    days: { '2026-7-5': { b: 7, l: 2000 }, '2026-7-6': { b: 4, l: 500 } },
  },
];

for (const c of CASES) {
  test(`${c.name}: every stored day keeps its counts and the day returned to counts on`, async () => {
    const { env, hud } = await pillAt({ ms: c.ms, config: { ...c.config, brkSec: 120 }, usage: { ...c.usage, _icons: { 'Code.exe': ICON } } });
    await env.seconds(2);
    await c.change(env, hud);
    await env.seconds(2);
    await takeBreak(env);
    await env.seconds(SAVE_SECONDS);

    const cfg = await env.fs.getConfig();
    assert.deepEqual(cfg.stats, { date: c.today, ...c.tally }, 'the tally in the settings');
    assert.deepEqual(env.disk.config.stats, { date: c.today, ...c.tally }, 'the tally on disk');
    const last = hud.at(-1);
    assert.deepEqual({ breaks: last.breaks, longest: last.longest }, c.tally, 'the hud-state');
    for (const [day, counts] of Object.entries(c.days)) {
      const stored = env.disk.usage._stats[day];
      assert.deepEqual({ b: stored.b, l: stored.l }, counts, `the rollup of ${day}`);
      assert.ok(stored.off >= c.usage._stats[day].off, `the break seconds of ${day} are kept`);
    }
  });
}

test('a pill started after the clock went back counts on from that day\'s stored rollup', async () => {
  const { env, engine } = await pillAt({
    ms: at(6, 3, 50),
    config: { stats: { date: '2026-7-6', breaks: 1, longest: 60 } },
    usage: { ...seen('2026-7-5'), ...seen('2026-7-6'), _icons: { 'Code.exe': ICON }, _stats: { '2026-7-5': roll(8, 3977, 0), '2026-7-6': roll(1, 60, 0) } },
  });
  assert.deepEqual([engine.S.breaks, engine.S.longest], [8, 3977]);
  await env.seconds(SAVE_SECONDS);
  assert.deepEqual(env.disk.usage._stats['2026-7-5'], roll(8, 3977, 0));
  assert.deepEqual(env.disk.usage._stats['2026-7-6'], roll(1, 60, 0));
});

test('quitting just after dayStart changed writes each day\'s own counts', async () => {
  const { env } = await pillAt({
    ms: at(6, 5, 15),
    config: { dayStart: 4, stats: { date: '2026-7-6', breaks: 3, longest: 500 } },
    usage: { ...seen('2026-7-5'), ...seen('2026-7-6'), _icons: { 'Code.exe': ICON }, _stats: { '2026-7-5': roll(7, 2000, 0), '2026-7-6': roll(3, 500, 0) } },
  });
  await setDayStart(env, 6);
  env.shell.fire('quit-requested'); // before the next poll second
  await settle();
  assert.deepEqual(env.disk.usage._stats['2026-7-5'], roll(7, 2000, 0));
  assert.deepEqual(env.disk.usage._stats['2026-7-6'], roll(3, 500, 0));
});
