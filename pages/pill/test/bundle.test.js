import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import { JSDOM } from 'jsdom';
import { createDisk, createFakeShell } from '../../testkit/fake-shell.js';

const src = join(dirname(fileURLToPath(import.meta.url)), '..', 'src');

async function bundle(entry) {
  const out = await build({ entryPoints: [join(src, entry)], bundle: true, format: 'iife', target: 'es2022', write: false, logLevel: 'silent' });
  return out.outputFiles[0].text;
}

test('the two bundles run in their load order, each in its own scope, and the pill ticks', async () => {
  const [bridge, renderer] = await Promise.all([bundle('bridge.js'), bundle('renderer.js')]);
  // the page's own markup, without its script tags: the test runs the bundles itself
  const html = (await readFile(join(src, '..', 'index.html'), 'utf8')).replace(/<script\b[^>]*><\/script>/g, '');
  const { window } = new JSDOM(html, { runScripts: 'outside-only', pretendToBeVisual: true });
  try {
    const disk = createDisk({ config: { stats: { date: '2000-1-1', breaks: 1 } } });
    const shell = createFakeShell({ ...disk.handlers, get_idle_secs: () => 0, get_active_app: () => 'code' });
    window.fernShell = shell;
    const before = new Set(Object.keys(window));
    window.eval(bridge);
    assert.equal(typeof window.fs.getConfig, 'function', 'window.fs exists before the renderer script');
    window.eval(renderer);
    const added = Object.keys(window).filter((k) => !before.has(k));
    assert.deepEqual(added, ['fs'], 'nothing else leaks out of the two scripts');

    await new Promise((r) => setTimeout(r, 1300));
    const huds = shell.emitted.filter((e) => e.event === 'hud-state');
    assert.ok(huds.length >= 1, 'the engine got a tick and reported it');
    assert.equal(huds[0].payload.elapsed, 1);
    assert.equal(huds[0].payload.breaks, 0, "yesterday's tally was reset at load");
    assert.equal(shell.listenerCount('stand-up'), 1);
    assert.equal(shell.listenerCount('config-changed'), 1);
    assert.equal(shell.called('pending_update').length, 1);
  } finally {
    window.close(); // ends the page's timers
  }
});
