import test, { mock } from 'node:test';
import assert from 'node:assert/strict';
import { boot, startApp } from '../src/boot.js';
import { VIEWS } from '../src/view-list.js';
import { useViews } from '../testkit/views.js';
import { resetState, state } from '../src/state.js';
import { createFakeShell, settle } from '../../testkit/fake-shell.js';
import { loadPage, manualFrames } from '../testkit/page.js';

useViews(...VIEWS);

import { $ } from '../../shared/dom.js';

test('start-up', async (t) => {
  let frames;
  t.beforeEach(() => { resetState(); loadPage(); frames = manualFrames(); });
  t.afterEach(() => { frames.stop(); mock.timers.reset(); });

  const start = async (minimized, cfg) => {
    const shell = createFakeShell({ launched_minimized: () => minimized, load_config: () => cfg, load_usage: () => ({}) });
    globalThis.fernShell = shell;
    await startApp();
    frames.run(0);
    await settle();
    return shell;
  };

  const cases = [
    ['a normal start shows the window with the splash', false, {}, true],
    ['a start at login stays hidden without the splash', true, {}, false],
    ['openDash off stays hidden', false, { openDash: false }, false],
  ];
  for (const [name, minimized, cfg, shows] of cases) {
    await t.test(name, async () => {
      const shell = await start(minimized, cfg);
      assert.equal(shell.called('show_self').length, shows ? 1 : 0);
      assert.equal($('welcome').hidden, !shows);
      assert.equal(state.tab, 'overview');
      assert.equal(shell.called('load_usage').length, shows ? 1 : 0, 'a hidden start loads no usage');
    });
  }

  await t.test('a view that paints no frames still shows itself, once', async () => {
    mock.timers.enable({ apis: ['setTimeout'] });
    const shell = createFakeShell({ launched_minimized: () => false, load_config: () => ({}) });
    globalThis.fernShell = shell;
    await startApp();
    mock.timers.tick(99);
    assert.equal(shell.called('show_self').length, 0);
    mock.timers.tick(1);
    assert.equal(shell.called('show_self').length, 1);
    frames.run(0);
    assert.equal(shell.called('show_self').length, 1);
  });

  await t.test('failed answers count as not minimized and default settings', async () => {
    const shell = createFakeShell({ launched_minimized: () => { throw 'x'; }, load_config: () => { throw 'y'; } });
    globalThis.fernShell = shell;
    await startApp();
    frames.run(0);
    await settle();
    assert.equal(shell.called('show_self').length, 1);
    assert.equal(state.cfg.persist, true);
  });

  await t.test('boot wires the native side and polls the usage every 10 s', async () => {
    mock.timers.enable({ apis: ['setInterval'] });
    const shell = createFakeShell({
      launched_minimized: () => true, load_config: () => ({ theme: 'dark' }), load_usage: () => ({}),
      pending_update: () => '1.0.19', get_autostart: () => true,
    });
    globalThis.fernShell = shell;
    await boot();
    await settle();
    for (const ev of ['hud-state', 'config-changed', 'update-ready', 'persist-toggle', 'go-tab', 'welcome']) {
      assert.ok(shell.listenerCount(ev) > 0, ev);
    }
    assert.equal(shell.listenerCount(':focus'), 1);
    assert.equal($('brandVer').textContent, 'v1.0.18');
    assert.equal($('dashUp').hidden, false);
    assert.equal($('dashUpV').textContent, 'Version 1.0.19 is downloaded');
    assert.equal(state.boot, true);
    assert.equal(document.querySelector('[data-toggle="track:boot"]').classList.contains('on'), true);
    assert.equal($('mt').classList.contains('dark'), true);
    let hidden = false;
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
    const loads = shell.called('load_usage').length;
    mock.timers.tick(10000);
    mock.timers.tick(10000);
    assert.equal(shell.called('load_usage').length, loads + 2);
    hidden = true;
    mock.timers.tick(10000);
    assert.equal(shell.called('load_usage').length, loads + 2, 'a hidden dashboard skips the timed reload');
    delete document.hidden;
    shell.fire('welcome');
    assert.equal($('welcome').hidden, false);
    shell.fire(':focus', false);
    const configLoads = shell.called('load_config').length;
    shell.fire(':focus', true);
    assert.equal(shell.called('load_config').length, configLoads + 1);
  });
});
