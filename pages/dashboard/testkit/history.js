// Small usage documents for the history views' tests.
import { readReducedMotion } from '../src/anim.js';
import { resetState, zeroHud } from '../src/state.js';
import { dashDefaults } from '../../shared/config-keys.js';
import { mountPanels } from '../src/views.js';
import { loadPage } from './page.js';
import { useViews } from './views.js';

// Wednesday 8 July 2026, midday: with the rollover at 4 the last seven days are 2 to 8 July.
export const NOW = new Date(2026, 6, 8, 12, 0).getTime();

// What the views read, as viewData hands it to them.
export const fixture = (over = {}) => ({
  usage: {}, cfg: dashDefaults(), hud: zeroHud(), life: {}, dayStart: 4, span: 0, now: NOW, ...over,
});

// One day into a usage document: screen seconds in one application, late seconds at 23:00, a rollup.
export function addDay(usage, dk, { sec = 0, late = 0, b, l, off } = {}) {
  if (sec) usage[dk] = { 'code.exe': sec };
  if (late) {
    usage._hours ??= {};
    usage._hours[dk] = Array.from({ length: 24 }, (_, h) => (h === 23 ? late : 0));
  }
  if (b !== undefined || l !== undefined || off !== undefined) {
    usage._stats ??= {};
    usage._stats[dk] = { b: b ?? 0, l: l ?? 0, off: off ?? 0 };
  }
  return usage;
}

// A fresh page holding the given views' panels, with timers and the clock under the test's control.
export function pageWith(mock, ...views) {
  loadPage();
  readReducedMotion();
  resetState();
  useViews(...views);
  mountPanels();
  mock.timers.enable({ apis: ['setTimeout', 'Date'], now: NOW });
}
