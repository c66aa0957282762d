import test from 'node:test';
import assert from 'node:assert/strict';
import { VIEWS } from '../src/view-list.js';
import {
  CLICK_ORDER, FRAME_NAMES, installViews, makeTable, missingNames, RENDER_ORDER, USAGE_ORDER,
} from '../src/views.js';

const noop = () => {};

test('the view table refuses what would silently never run or replace another', () => {
  const cases = [
    ['a name provided twice', [{ name: 'a', provides: { renderLogs: noop } }, { name: 'b', provides: { renderLogs: noop } }], /already provided by a/],
    ['a name the frame never calls', [{ name: 'notes', provides: { disarmDel: noop } }], /never calls "disarmDel"/],
    ['a click attribute twice', [{ name: 'a', clicks: { 'data-logday': noop } }, { name: 'b', clicks: { 'data-logday': noop } }], /already provided/],
    ['a click attribute outside the order', [{ name: 'a', clicks: { 'data-nope': noop } }], /no click goes to "data-nope"/],
    ['data-act values go through acts', [{ name: 'a', clicks: { 'data-act': noop } }], /no click goes to "data-act"/],
    ['an action twice', [{ name: 'a', acts: { min: noop } }, { name: 'b', acts: { min: noop } }], /already provided/],
    ['an unknown listener kind', [{ name: 'a', listeners: { keydown: noop } }], /no listener kind/],
    ['tab hooks without a tab', [{ name: 'a', onOpen: noop }], /need a tab/],
  ];
  for (const [what, views, error] of cases) assert.throws(() => installViews(makeTable(), views), error, what);
});

test('the page\'s own views install cleanly and keep the fixed orders', () => {
  const table = installViews(makeTable(), VIEWS);
  for (const name of table.provided.keys()) assert.ok(FRAME_NAMES.includes(name), name);
  assert.deepEqual(missingNames(table), [], 'every name the frame calls has its view');
  assert.deepEqual(RENDER_ORDER, ['applyTheme', 'renderHeader', 'renderLive', 'renderData', 'renderLifetime',
    'renderHabits', 'renderBreaks', 'renderSettings', 'renderLogs', 'renderNotes', 'renderReleases', 'renderPersist']);
  assert.deepEqual(USAGE_ORDER, ['renderData', 'renderLifetime', 'renderHabits', 'renderBreaks', 'renderLogs']);
  assert.deepEqual(CLICK_ORDER, ['data-noteid', 'data-logmode', 'data-saview', 'data-sametric', 'data-sagran',
    'data-sashape', 'data-samode', 'data-satoggle', 'data-logday', 'data-tab', 'data-span', 'data-theme',
    'data-toggle', 'data-act']);
});
