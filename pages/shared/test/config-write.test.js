// The two pages writing "config.json" at once: the real pill bridge and the real dashboard write-back
// over one file, with one page's read held back while the other page writes, in each order.
import { afterEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { commit, hydrate, VERIFY_MS } from '../../dashboard/src/config-store.js';
import { resetState, state } from '../../dashboard/src/state.js';
import { useViews } from '../../dashboard/testkit/views.js';
import { startBridge, stopBridge } from '../../pill/testkit/bridge-env.js';
import { createFakeShell, deferred, settle } from '../../testkit/fake-shell.js';

useViews();
afterEach(() => {
  clearTimeout(state.verifyTimer);
  stopBridge();
});

const TASKS = [{ id: 1, text: 'stretch', done: false }];

// The pages' changes, each by its own page's means.
const pillWrites = {
  tasks: (env) => env.fs.saveConfig({ tasks: TASKS }),
  tally: (env) => env.fs.saveStats({ breaks: 4, longest: 700 }),
  periodic: (env) => { env.bridge.state.cfg.pos = { x: 40, y: 50 }; return env.bridge.state.saveCfg(); },
};
const dashWrites = {
  threshold: () => { state.cfg.brkSec = 300; return commit(); },
  map: () => { state.cfg.noTrack = { 'zoom': true }; return commit(); },
  theme: () => { state.cfg.theme = 'dark'; return commit(); },
};
const pillSees = {
  tasks: (file) => assert.deepEqual(file.tasks, TASKS),
  tally: (file) => assert.deepEqual([file.stats.breaks, file.stats.longest], [4, 700]),
  periodic: (file) => assert.deepEqual(file.pos, { x: 40, y: 50 }),
};
const dashSees = {
  threshold: (file) => assert.equal(file.brkSec, 300),
  map: (file) => assert.deepEqual(file.noTrack, { zoom: true }),
  theme: (file) => assert.equal(file.theme, 'dark'),
};

// Both pages over the pill's disk; the dashboard's events reach the pill as the native side sends
// every event to every page.
async function twoPages() {
  const env = await startBridge({ config: { theme: 'light', handAdded: 'x' } });
  env.fs.onConfigChanged(() => {});
  const dash = createFakeShell({ ...env.disk.handlers }, { label: 'dashboard' });
  const emit = dash.emit;
  dash.emit = (event, payload) => {
    queueMicrotask(() => env.shell.fire(event, payload));
    return emit(event, payload);
  };
  globalThis.fernShell = dash;
  resetState();
  hydrate(env.disk.handlers.load_config());
  return { env, dash };
}

// The next read of `shell` happens when it is asked, its answer reaches the page only on release.
function holdRead(shell, disk) {
  const held = deferred();
  shell.handlers.load_config = () => {
    const file = disk.handlers.load_config();
    shell.handlers.load_config = disk.handlers.load_config;
    return held.promise.then(() => file);
  };
  return held.resolve;
}

const ORDERS = [
  // the dashboard's whole write lands between the pill's read and its write
  { name: 'dashboard inside the pill write', held: 'pill' },
  // the pill's whole write lands between the dashboard's read and its write
  { name: 'pill inside the dashboard write', held: 'dash' },
];

for (const order of ORDERS) {
  for (const [p, pillWrite] of Object.entries(pillWrites)) {
    for (const [d, dashWrite] of Object.entries(dashWrites)) {
      test(`${order.name}: the pill's ${p} and the dashboard's ${d} both stay`, async () => {
        const { env, dash } = await twoPages();
        const heldShell = order.held === 'pill' ? env.shell : dash;
        const release = holdRead(heldShell, env.disk);
        const first = order.held === 'pill' ? pillWrite(env) : dashWrite();
        await settle();
        const second = order.held === 'pill' ? dashWrite() : pillWrite(env);
        await settle();
        await second;
        release();
        await first;
        await settle();
        await env.wait(VERIFY_MS); // the dashboard reads its write back
        await env.wait(VERIFY_MS);
        const file = env.disk.config;
        pillSees[p](file);
        dashSees[d](file);
        assert.equal(file.handAdded, 'x', 'a key neither page knows');
        // and the pill's memory now holds the dashboard's value, so its next whole write keeps it
        await env.bridge.state.saveCfg();
        dashSees[d](env.disk.config);
      });
    }
  }
}
