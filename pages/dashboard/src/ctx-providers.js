// What the right-click menu offers, by the element under the pointer: an ordered list of providers,
// each a selector and a builder of entries; the first that gives entries wins, else the default menu.
// Providers find what was clicked through the ids, classes and data attributes the views draw, and
// act through what those views export for it: the Graphs series switches and the notes actions.
import { compareDays } from '../../shared/daykey.js';
import { hasOwn, num } from '../../shared/values.js';
import { CAT_NAMES, isHidden, pretty } from './catalog.js';
import { commit } from './config-store.js';
import { copyText, openCtxMenu, showMenuFailure, wireCtxMenu } from './ctxmenu.js';
import { fmtDHM } from './format.js';
import { reloadConfig, reloadUsage, setTab, TABS } from './frame.js';
import { isolateSeries, showAllSeries, toggleSeries } from './graphs.js';
import { UNTITLED, textOf } from './notes-model.js';
import { addNote, deleteNote, noteById, selectNote, togglePin } from './notes.js';
import { dayTotalSec, statOf, todayKey } from './readers.js';
import { ask } from './shell.js';
import { state, viewData } from './state.js';
import { callView } from './views.js';

const SHORT_VALUE = 16;

// A settings change from a menu: the native side effect (if any) follows only a write that landed;
// a write that did not is said, and the views go back to what the file holds.
export async function saveSetting(change, after) {
  change(state.cfg);
  const ok = await commit();
  if (ok) {
    after?.();
  } else {
    showMenuFailure("Couldn't save that change — try again.");
    reloadConfig();
  }
  return ok;
}

const without = (obj, key) => Object.fromEntries(Object.entries(obj ?? {}).filter(([k]) => k !== key));
const trimmed = (el) => (el?.textContent ?? '').trim();
const withValue = (label, text) => (text ? `${label} (${text})` : label);
const findAll = (sel, attr, value) => [...document.querySelectorAll(sel)].filter((e) => e.getAttribute(attr) === value);

const DAY_FORMATS = [
  ['Compact — M', 'letter'], ['Relative — Today', 'relative'], ['Date — 7/25', 'date'],
  ['Weekday — Mon', 'weekday'], ['Hybrid — M 7/25', 'hybrid'],
];

export function setDayFmt(value) {
  return saveSetting((cfg) => {
    cfg.dayFmt = value;
    callView('renderHeatmap');
    callView('renderScreenAnalytics', false);
  });
}

export function dayFmtItems() {
  const current = state.cfg.dayFmt || 'letter';
  return [
    { header: 'Day labels' },
    ...DAY_FORMATS.map(([label, value]) => ({ label, checked: value === current, onClick: () => setDayFmt(value) })),
  ];
}

export function appRowItems(el) {
  const exe = el.getAttribute('data-exe') ?? '';
  const key = exe.toLowerCase();
  if (!key) return null;
  const { cfg } = state;
  const app = pretty(exe, cfg);
  const hidden = isHidden(exe, cfg);
  const stopped = hasOwn(cfg.noTrack ?? {}, key);
  const dur = el.getAttribute('data-dur') ?? '';
  return [
    { header: app.name },
    {
      label: 'Recategorize',
      // Stored even when it names the catalogue's own category: the choice is the user's.
      submenu: CAT_NAMES.map((cat) => ({
        label: cat,
        checked: cat === app.cat,
        onClick: () => saveSetting((c) => { c.catOverride = { ...c.catOverride, [key]: cat }; }),
      })),
    },
    { sep: true },
    {
      label: hidden ? 'Unhide from stats' : 'Hide from stats',
      onClick: () => saveSetting((c) => { c.hideApps = hidden ? without(c.hideApps, key) : { ...c.hideApps, [key]: true }; }),
    },
    {
      label: stopped ? 'Resume tracking' : 'Stop tracking this app',
      danger: !stopped,
      onClick: () => saveSetting((c) => { c.noTrack = stopped ? without(c.noTrack, key) : { ...c.noTrack, [key]: true }; }),
    },
    { sep: true },
    { label: withValue('Copy time', dur), onClick: () => copyText(dur) },
  ];
}

// The Graphs view keeps the hidden-series set; a change redraws its chart with the draw-on.
function seriesChange(change) {
  return () => {
    change();
    callView('renderScreenAnalytics', true);
  };
}

export function legendItems(el) {
  const name = el.getAttribute('data-satoggle') ?? '';
  if (!name) return null;
  const total = trimmed(el.querySelector('.sa-cval'));
  return [
    { header: name },
    { label: 'Isolate this series', onClick: seriesChange(() => isolateSeries(name)) },
    { label: 'Show all series', onClick: seriesChange(showAllSeries) },
    { label: el.classList.contains('off') ? 'Show this' : 'Hide this', onClick: seriesChange(() => toggleSeries(name)) },
    { sep: true },
    { label: withValue('Copy total', total), onClick: () => copyText(total) },
  ];
}

export function relLabel(dk, today) {
  const n = compareDays(today, dk);
  if (!(n > 0)) return 'Today';
  return n === 1 ? 'Yesterday' : `${n} days ago`;
}

export function daySummary(d, dk) {
  return `${relLabel(dk, todayKey(d))} · ${fmtDHM(dayTotalSec(d, dk))} screen · ${num(statOf(d, dk)?.b)} breaks`;
}

export function logRowItems(el) {
  const dk = el.getAttribute('data-logday') ?? '';
  if (!dk) return null;
  return [
    { label: 'Open this day', onClick: () => findAll('.mt-logrow[data-logday]', 'data-logday', dk)[0]?.click() },
    { label: 'Copy summary', onClick: () => copyText(daySummary(viewData(), dk)) },
  ];
}

export function noteRowItems(el) {
  const note = noteById(el.getAttribute('data-noteid'));
  if (!note) return null;
  const title = textOf(note.title);
  return [
    { header: title || UNTITLED },
    { label: 'Open', onClick: () => selectNote(note.id) },
    { label: note.pin ? 'Unpin' : 'Pin to top', onClick: () => togglePin(note) },
    {
      label: 'Duplicate',
      onClick: () => addNote({ title: `${title || UNTITLED} (copy)`, body: textOf(note.body), pin: false }),
    },
    { sep: true },
    { label: 'Copy text', onClick: () => copyText(`${title}\n\n${textOf(note.body)}`.trim()) },
    { label: 'Delete note', danger: true, onClick: () => deleteNote(note.id) },
  ];
}

export function copyItems(el) {
  const valueEl = el.classList.contains('tnum') ? el
    : el.querySelector('.tnum, .mt-mv, .mt-hpv, .sh-bval, .mt-tv, .mt-av') ?? el;
  const value = trimmed(valueEl);
  if (!value) return null;
  const label = trimmed(el.querySelector('.mt-ml, .mt-hpp, .sh-bname, .mt-tn'));
  return [
    { label: withValue('Copy value', [...value].length < SHORT_VALUE ? value : ''), onClick: () => copyText(value) },
    label ? { label: 'Copy label', onClick: () => copyText(label) } : null,
  ];
}

export function defaultMenuItems() {
  const aot = state.cfg.aot !== false;
  return [
    { label: 'Refresh data', icon: '⟳', onClick: () => reloadUsage({ force: true }) },
    {
      label: 'Go to tab',
      submenu: TABS.filter((t) => t.id !== 'whatsnew').map((t) => ({
        label: t.label, checked: t.id === state.tab, onClick: () => setTab(t.id),
      })),
    },
    { sep: true },
    { label: 'Settings', icon: '⚙', onClick: () => setTab('settings') },
    {
      label: `${aot ? 'Disable' : 'Enable'} always-on-top`,
      onClick: () => saveSetting((c) => { c.aot = !aot; }, () => ask('set_overlay_aot', { on: !aot })),
    },
  ];
}

export const CTX_PROVIDERS = [
  { sel: '#stHeat, #saChartWrap', build: dayFmtItems },
  { sel: '.mt-trow[data-exe], .mt-ar[data-exe]', build: appRowItems },
  { sel: '.sa-chip[data-satoggle]', build: legendItems },
  { sel: '.mt-logrow[data-logday]', build: logRowItems },
  { sel: '.nt-row[data-noteid]', build: noteRowItems },
  { sel: '.mt-mcell, .mt-hpill, .sh-bcol, .mt-tv, .mt-av, .tnum', build: copyItems },
];

export function ctxItemsFor(target, providers = CTX_PROVIDERS) {
  for (const { sel, build } of providers) {
    const el = target.closest?.(sel);
    if (!el) continue;
    const items = build(el);
    if (Array.isArray(items) && items.some(Boolean)) return items;
  }
  return defaultMenuItems();
}

// The Insights and Graphs label links: x, y in page pixels (4 px below the link's bottom-left).
export function openDayFmtMenu(x, y) {
  openCtxMenu(x, y, dayFmtItems());
}

export const ctxMenuView = {
  name: 'menus',
  provides: { wireCtxMenu: () => wireCtxMenu(ctxItemsFor), openDayFmtMenu },
};
