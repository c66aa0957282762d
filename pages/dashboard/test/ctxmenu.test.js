import test, { mock } from 'node:test';
import assert from 'node:assert/strict';
import { addDays, dayKeyAt } from '../../shared/daykey.js';
import { installListeners } from '../src/boot.js';
import { hydrate } from '../src/config-store.js';
import { ctxItemsFor, daySummary } from '../src/ctx-providers.js';
import { openCtxMenu, placeMenu, resetCtxMenu, subOpensLeft, subTop } from '../src/ctxmenu.js';
import { loadNotes, notesState, resetNotes } from '../src/notes.js';
import { resetState, state, viewData } from '../src/state.js';
import { VIEWS } from '../src/view-list.js';
import { callView, mountPanels } from '../src/views.js';
import { fileBackedShell, settle } from '../../testkit/fake-shell.js';
import { click, loadPage } from '../testkit/page.js';
import { stubView, useViews } from '../testkit/views.js';

useViews(...VIEWS);

const $ = (id) => document.getElementById(id);
const menu = () => $('ctxMenu');
const labels = (root = menu()) => [...root.querySelectorAll(':scope > .mt-ctx-i > .mt-ctx-lb, :scope > .mt-ctx-h')]
  .map((e) => e.textContent);
const entry = (label, root = menu()) => [...root.querySelectorAll('.mt-ctx-i')]
  .find((b) => b.querySelector(':scope > .mt-ctx-lb').textContent === label);

function setup(cfg = {}) {
  clearTimeout(state.verifyTimer); // a write of the previous case re-checks the file later
  resetState();
  resetNotes();
  resetCtxMenu();
  loadPage();
  mountPanels();
  installListeners();
  const shell = fileBackedShell(cfg);
  globalThis.fernShell = shell;
  hydrate(cfg);
  callView('wireCtxMenu');
  return shell;
}

function fixture(html) {
  const box = document.createElement('div');
  box.innerHTML = html;
  document.querySelector('.mt-main').append(box);
  return box;
}

function rightClick(el, x = 100, y = 100) {
  const ev = new window.MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: x, clientY: y });
  el.dispatchEvent(ev);
  return ev;
}

test('placing the menu: pushed back inside the window', () => {
  const view = { w: 1000, h: 700 };
  const cases = [
    ['at the pointer', 300, 200, 180, 120, { left: 300, top: 200 }],
    ['bottom-right corner: 8 px inside', 995, 690, 180, 120, { left: 812, top: 572 }],
    ['top-left corner: 6 px in', 1, 2, 180, 120, { left: 6, top: 6 }],
    ['not measured yet: 200 x 40', 990, 690, 0, 0, { left: 792, top: 652 }],
  ];
  for (const [name, x, y, w, h, want] of cases) assert.deepEqual(placeMenu(x, y, w, h, view), want, name);
  assert.equal(subOpensLeft(830, 170, 1000), true);
  assert.equal(subOpensLeft(800, 150, 1000), false);
  assert.equal(subOpensLeft(830, 0, 1000), true); // unmeasured: 170 px
  assert.equal(subTop(100, 240, 700), -6);
  assert.equal(subTop(600, 240, 700), -148); // ends 8 px above the bottom
  assert.equal(subTop(40, 900, 700), -34); // taller than the window: from 6 px below its top
});

test('the menu engine', async (t) => {
  t.afterEach(() => mock.timers.reset());

  await t.test('builds entries, dividers and labels escaped; skips nulls; an entry closes the menu before its action', () => {
    setup();
    const seen = [];
    openCtxMenu(50, 60, [
      { header: '<b>Title</b>' }, null, { label: 'Plain <i>x</i>', icon: '⟳', onClick: () => seen.push(menu().hidden) },
      { sep: true }, { label: 'On', checked: true }, { label: 'Careful', danger: true }, { label: 'Off', disabled: true, onClick: () => seen.push('no') },
    ]);
    assert.equal(menu().hidden, false);
    assert.equal(menu().querySelector('b'), null);
    assert.deepEqual(labels(), ['<b>Title</b>', 'Plain <i>x</i>', 'On', 'Careful', 'Off']);
    assert.equal(menu().querySelectorAll('.mt-ctx-sep').length, 1);
    assert.equal(entry('On').classList.contains('on'), true);
    assert.equal(entry('Careful').classList.contains('danger'), true);
    assert.equal(entry('Off').disabled, true);
    assert.equal(entry('Plain <i>x</i>').querySelector('.mt-ctx-ico').textContent, '⟳');
    click(entry('Plain <i>x</i>'));
    assert.deepEqual(seen, [true]);
    assert.equal(menu().innerHTML, '');
    openCtxMenu(0, 0, []); // nothing to show: stays closed
    assert.equal(menu().hidden, true);
  });

  await t.test('submenus: inside their entry, toggled by a click that keeps the menu open, opening left near the edge', () => {
    setup();
    let chosen = null;
    openCtxMenu(10, 10, [{ label: 'Go', submenu: [{ label: 'A', onClick: () => { chosen = 'A'; } }] }]);
    const go = entry('Go');
    const sub = go.querySelector(':scope > .mt-ctx-sub');
    assert.equal(sub.hidden, true);
    go.getBoundingClientRect = () => ({ left: 850, right: 1000, top: 100, bottom: 130 });
    click(go);
    assert.equal(sub.hidden, false);
    assert.equal(menu().hidden, false);
    assert.equal(sub.style.top, '-6px');
    // jsdom's window is 1024 px wide, 1138 page pixels: less than 1000 + 170 + 10.
    assert.equal(sub.style.right, '100%');
    go.getBoundingClientRect = () => ({ left: 100, right: 250, top: 10, bottom: 40 });
    click(go);
    assert.equal(sub.hidden, true);
    go.dispatchEvent(new window.MouseEvent('mouseover', { bubbles: true }));
    assert.equal(sub.hidden, false);
    assert.equal(sub.style.left, '100%');
    click(entry('A', sub));
    assert.equal(chosen, 'A');
    assert.equal(menu().hidden, true);
  });

  await t.test('right-click: the default menu at the pointer in page pixels; text fields keep their own menu', () => {
    setup();
    const ev = rightClick(document.querySelector('.mt-main'), 90, 45);
    assert.equal(ev.defaultPrevented, true);
    assert.deepEqual(labels(), ['Refresh data', 'Go to tab', 'Settings', 'Disable always-on-top']);
    assert.equal(menu().style.left, '100px');
    assert.equal(menu().style.top, '50px');
    for (const id of ['ntSearch', 'ntTitle', 'ntBody']) {
      click(document.body);
      assert.equal(rightClick($(id)).defaultPrevented, false, id);
      assert.equal(menu().hidden, true, id);
    }
  });

  await t.test('Escape, a click outside, a scroll, a resize and losing focus close it', () => {
    setup();
    const closers = [
      () => document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true })),
      () => click(document.querySelector('.mt-main')),
      () => document.querySelector('.mt-main').dispatchEvent(new window.Event('scroll')),
      () => window.dispatchEvent(new window.Event('resize')),
      () => window.dispatchEvent(new window.Event('blur')),
    ];
    for (const close of closers) {
      rightClick(document.querySelector('.mt-main'));
      assert.equal(menu().hidden, false);
      close();
      assert.equal(menu().hidden, true, String(close));
    }
    document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    assert.equal(menu().hidden, true);
  });
});

test('providers', async (t) => {
  t.afterEach(() => mock.timers.reset());

  await t.test('precedence: application rows before numbers, empty keys fall through, then the default menu', () => {
    setup();
    const box = fixture(`
      <div class="mt-trow" data-exe="Code.exe" data-dur="3h 12m"><span class="mt-tn">VS Code</span><span class="mt-tv tnum">3:12</span></div>
      <div class="mt-trow" data-exe=""><span class="mt-tn">Nobody</span><span class="mt-tv tnum">0:40</span></div>
      <div class="mt-mcell"><div class="mt-ml">Screen time</div><div class="mt-mv tnum">4h 02m</div></div>
      <div class="mt-mcell"><div class="mt-ml">Seconds</div><div class="mt-mv tnum">12345678901234567</div></div>
      <div class="mt-mcell"><div class="mt-ml">Empty</div><div class="mt-mv tnum"> </div></div>
      <div id="stHeat"><span class="mt-hc tnum">5</span></div>
      <div class="mt-ar" data-exe="steam.exe" data-dur=""><div class="mt-av">1h</div></div>`);
    const [app, noKey, cell, long, empty, heat, ar] = box.querySelectorAll(':scope > *');
    const titles = (el) => ctxItemsFor(el).filter(Boolean).map((i) => i.header ?? i.label ?? '—');
    assert.deepEqual(titles(app.querySelector('.mt-tv')),
      ['VS Code', 'Recategorize', '—', 'Hide from stats', 'Stop tracking this app', '—', 'Copy time (3h 12m)']);
    assert.deepEqual(titles(noKey.querySelector('.mt-tv')), ['Copy value (0:40)']);
    assert.deepEqual(titles(cell), ['Copy value (4h 02m)', 'Copy label']);
    assert.deepEqual(titles(long), ['Copy value', 'Copy label']);
    assert.deepEqual(titles(empty.querySelector('.mt-mv')), ['Refresh data', 'Go to tab', '—', 'Settings', 'Disable always-on-top']);
    assert.equal(titles(heat.firstChild)[0], 'Day labels');
    assert.deepEqual(titles(ar.querySelector('.mt-av')).slice(-1), ['Copy time']);
  });

  await t.test('"Copy value" puts the number on the clipboard, with the copy command when there is no clipboard API', () => {
    setup();
    const box = fixture('<div class="mt-mcell"><div class="mt-ml">Seconds</div><div class="mt-mv tnum">12345678901234567</div></div>');
    const written = [];
    Object.defineProperty(window.navigator, 'clipboard', { configurable: true, value: { writeText: (s) => { written.push(s); return Promise.resolve(); } } });
    rightClick(box.querySelector('.mt-mv'));
    click(entry('Copy value'));
    assert.deepEqual(written, ['12345678901234567']);
    Object.defineProperty(window.navigator, 'clipboard', { configurable: true, value: undefined });
    const copied = [];
    document.execCommand = (cmd) => { copied.push([cmd, document.querySelector('body > textarea').value]); return true; };
    rightClick(box.querySelector('.mt-ml'));
    click(entry('Copy label'));
    assert.deepEqual(copied, [['copy', 'Seconds']]);
    assert.equal(document.querySelectorAll('body > textarea').length, 0);
  });

  await t.test('recategorize stores the override even when it is the catalogue\'s own; hide and stop tracking toggle', async () => {
    const shell = setup({ theme: 'dark' });
    const box = fixture('<div class="mt-trow" data-exe="Chrome.exe" data-dur="1h"></div>');
    const row = box.firstChild;
    rightClick(row);
    const sub = entry('Recategorize').querySelector('.mt-ctx-sub');
    assert.deepEqual(labels(sub), ['Games', 'Browser', 'System', 'Other']);
    assert.equal(entry('Browser', sub).classList.contains('on'), true);
    click(entry('Browser', sub));
    await settle();
    assert.deepEqual(shell.file().catOverride, { 'chrome.exe': 'Browser' });
    rightClick(row);
    click(entry('Hide from stats'));
    await settle();
    assert.deepEqual(shell.file().hideApps, { 'chrome.exe': true });
    rightClick(row);
    click(entry('Unhide from stats'));
    await settle();
    assert.deepEqual(shell.file().hideApps, {});
    rightClick(row);
    click(entry('Stop tracking this app'));
    await settle();
    assert.deepEqual(shell.file().noTrack, { 'chrome.exe': true });
    rightClick(row);
    assert.equal(entry('Resume tracking').classList.contains('danger'), false);
    assert.equal(shell.file().theme, 'dark');
  });

  await t.test('always-on-top: the pill changes only after the write landed; a failed write is shown', async () => {
    const shell = setup({ aot: true });
    // The settings write's own re-check runs on a timer; here it stays out of the way.
    mock.timers.enable({ apis: ['setTimeout'] });
    rightClick(document.querySelector('.mt-main'));
    click(entry('Disable always-on-top'));
    assert.deepEqual(shell.called('set_overlay_aot'), []);
    await settle();
    assert.equal(shell.file().aot, false);
    assert.deepEqual(shell.called('set_overlay_aot'), [{ on: false }]);
    const save = shell.handlers.save_config;
    shell.handlers.save_config = () => { throw new Error('rename: Permission denied'); };
    rightClick(document.querySelector('.mt-main'));
    click(entry('Enable always-on-top'));
    await settle();
    assert.equal(shell.called('set_overlay_aot').length, 1);
    assert.equal($('ctxFail').hidden, false);
    assert.match($('ctxFail').textContent, /Couldn't save/);
    assert.equal(state.cfg.aot, false); // back to what the file holds
    shell.handlers.save_config = save;
  });

  await t.test('day labels: the chosen format is stored and the heatmap and chart redrawn without the draw-on', async () => {
    const shell = setup({ dayFmt: 'date' });
    const drawn = [];
    stubView('renderHeatmap', () => drawn.push('heat'));
    stubView('renderScreenAnalytics', (a) => drawn.push(['sa', a]));
    rightClick($('saChartWrap'));
    assert.equal(entry('Date — 7/25').classList.contains('on'), true);
    click(entry('Weekday — Mon'));
    await settle();
    assert.equal(shell.file().dayFmt, 'weekday');
    assert.deepEqual(drawn.slice(0, 2), ['heat', ['sa', false]]);
    callView('openDayFmtMenu', 30, 40);
    assert.equal(labels()[0], 'Day labels');
    assert.equal(menu().style.left, '30px');
    useViews(...VIEWS);
  });

  await t.test('legend chips: isolate one series, then show them all again; log rows', () => {
    setup();
    const today = dayKeyAt(Date.now(), 4);
    state.usage = { [today]: { 'chrome.exe': 3600, 'steam.exe': 1800, 'code.exe': 900 } };
    callView('renderScreenAnalytics', false);
    const chips = () => [...document.querySelectorAll('#saLegend .sa-chip')];
    const shownSeries = () => chips().filter((c) => !c.classList.contains('off')).map((c) => c.dataset.satoggle);
    const all = shownSeries();
    assert.ok(all.length >= 2, all.join());
    rightClick(chips()[1]);
    assert.deepEqual(labels().slice(0, 4), [all[1], 'Isolate this series', 'Show all series', 'Hide this']);
    assert.match(labels()[4], /^Copy total \(.+\)$/);
    click(entry('Isolate this series'));
    assert.deepEqual(shownSeries(), [all[1]]);
    rightClick(chips()[0]);
    assert.equal(labels()[3], 'Show this');
    click(entry('Show all series'));
    assert.deepEqual(shownSeries(), all);
    const box = fixture(`<button class="mt-logrow" data-logday="${addDays(today, -1)}"></button>`);
    rightClick(box.firstChild);
    assert.deepEqual(labels(), ['Open this day', 'Copy summary']);
  });

  await t.test('the day summary: relative day, screen time without hidden apps, the saved break count', () => {
    setup();
    const today = dayKeyAt(Date.now(), 4);
    const yday = addDays(today, -1);
    state.usage = { [yday]: { 'code.exe': 11520, 'steam.exe': 900 }, _stats: { [yday]: { b: 4, l: 10, off: 5 } } };
    state.cfg.hideApps = { 'steam.exe': true };
    state.hud.breaks = 9;
    assert.equal(daySummary(viewData(), yday), 'Yesterday · 3h 12m screen · 4 breaks');
    assert.equal(daySummary(viewData(), today), 'Today · 0m screen · 0 breaks');
  });

  await t.test('note rows: duplicate an untitled note, pin, and delete at once', async () => {
    setup();
    let file = [{ id: 'a', t: 1, m: 1, title: '', body: 'Body', pin: false }];
    fernShell.handlers.load_notes = () => file;
    fernShell.handlers.save_notes = ({ notes }) => { file = structuredClone(notes); return null; };
    await loadNotes();
    const row = () => document.querySelector('.nt-row[data-noteid="a"]');
    rightClick(row());
    assert.deepEqual(labels(), ['Untitled note', 'Open', 'Pin to top', 'Duplicate', 'Copy text', 'Delete note']);
    click(entry('Duplicate'));
    await settle();
    assert.deepEqual(file.map((n) => [n.title, n.body, n.pin]), [['', 'Body', false], ['Untitled note (copy)', 'Body', false]]);
    assert.equal(notesState().sel, file[1].id);
    rightClick(row());
    click(entry('Pin to top'));
    await settle();
    assert.equal(file[0].pin, true);
    assert.equal(file[0].m, 1);
    rightClick(row());
    click(entry('Delete note'));
    await settle();
    assert.deepEqual(file.map((n) => n.title), ['Untitled note (copy)']);
    const gone = fixture('<button class="nt-row" data-noteid="nope"></button>');
    assert.equal(ctxItemsFor(gone.firstChild)[0].label, 'Refresh data');
  });
});
