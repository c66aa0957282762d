// Starts the real bridge against the fake shell and a fake native side with the two files.
import { mock } from 'node:test';
import { createBridge } from '../src/bridge/bridge.js';
import { createDisk, createFakeShell, settle } from '../../testkit/fake-shell.js';

export const ICON = 'data:image/png;base64,iVBORw0KGgo=';

export async function startBridge({ config, usage, at, handlers = {}, boot = true } = {}) {
  mock.timers.reset(); // a test may start a second bridge; the first one's timers end here
  mock.timers.enable({ apis: ['setTimeout', 'setInterval'] });
  const io = { idle: 0, app: 'Code.exe' };
  const disk = createDisk({ config, usage });
  const shell = createFakeShell({
    ...disk.handlers,
    get_idle_secs: () => io.idle,
    get_active_app: () => io.app,
    get_app_icon: () => ({ exe: io.app, icon: ICON }),
    ...handlers,
  });
  const clock = { ms: at ?? new Date(2026, 6, 6, 15, 0, 0).getTime() };
  const bridge = createBridge({ shell, now: () => clock.ms, doc: null });
  const ticks = [];
  bridge.fs.onTick((t) => ticks.push(t));
  const booted = bridge.start();
  if (boot) {
    await booted;
    await settle();
  }
  const env = {
    io, disk, shell, clock, bridge, fs: bridge.fs, ticks, booted,
    // n poll seconds, each letting its commands answer
    async seconds(n = 1) {
      for (let i = 0; i < n; i++) {
        clock.ms += 1000;
        mock.timers.tick(1000);
        await settle();
      }
    },
    async wait(ms) {
      clock.ms += ms;
      mock.timers.tick(ms);
      await settle();
    },
    writes: (cmd) => shell.called(cmd).length,
  };
  return env;
}

export function stopBridge() {
  mock.timers.reset();
}
