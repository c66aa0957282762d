// The window's frame: tabs, header, theme, the persistent-pill switch, the reloads and the one
// document-level click dispatcher.
import { revealPanel } from './anim.js';
import { hydrate, loadConfig, readIsCurrent, readStamp } from './config-store.js';
import { isObject } from '../../shared/values.js';
import { $ } from '../../shared/dom.js';
import { ask, invoke, invokeText } from './shell.js';
import { state } from './state.js';
import {
  actAction, callView, CLICK_ORDER, CLICK_SELECTOR, clickAction, renderAll, renderUsagePanels, runOpenHooks,
} from './views.js';

// Sidebar order.
export const TABS = [
  { id: 'overview', label: 'Overview', title: 'Dashboard', sub: 'Your sitting & screen health' },
  { id: 'stats', label: 'Insights', title: 'Insights', sub: 'Where your screen time goes' },
  { id: 'health', label: 'Habits', title: 'Habits', sub: 'How your screen-time habits are trending' },
  { id: 'breaks', label: 'Breaks', title: 'Breaks', sub: 'Your wins away from the screen' },
  { id: 'graphs', label: 'Graphs', title: 'Graphs', sub: 'Every angle on your screen time' },
  { id: 'logs', label: 'Logs', title: 'Logs', sub: 'Your day-by-day history' },
  { id: 'notes', label: 'Notes', title: 'Notes', sub: 'Your own jottings, kept on this device' },
  { id: 'whatsnew', label: "What's new", title: "What's new", sub: 'Updates and what they changed' },
  { id: 'settings', label: 'Settings', title: 'Settings', sub: 'Manage your alerts & tracking' },
];
const tabInfo = (id) => TABS.find((t) => t.id === id) ?? TABS[0];
export const isTabId = (id) => TABS.some((t) => t.id === id);


export function applyTheme() {
  const dark = state.cfg.theme === 'dark';
  $('mt')?.classList.toggle('dark', dark);
  document.body.style.background = dark ? '#0b1712' : '';
}

export function renderHeader() {
  const t = tabInfo(state.tab);
  $('headTitle').textContent = t.title;
  $('headSub').textContent = t.sub;
  $('mtSeg').hidden = state.tab !== 'stats';
  for (const b of document.querySelectorAll('.mt-segb[data-span]')) {
    b.classList.toggle('on', Number(b.dataset.span) === state.span);
  }
}

export function renderPersist() {
  $('persistSw')?.classList.toggle('on', state.cfg.persist !== false);
}

export function setTab(id) {
  state.tab = id;
  for (const b of document.querySelectorAll('.mt-navi[data-tab]')) b.classList.toggle('on', b.dataset.tab === id);
  for (const p of document.querySelectorAll('[data-panel]')) p.hidden = p.dataset.panel !== id;
  const main = document.querySelector('.mt-main');
  if (main) main.scrollTop = 0;
  renderHeader();
  runOpenHooks(id, 'onOpen');
  revealPanel(id);
  runOpenHooks(id, 'afterOpen');
}

// An unchanged answer is not drawn again within the minute it was drawn in: parsing and drawing a
// long history is most of a reload's cost, and what moves with the clock (the day, the Graphs'
// "now") moves no faster. Drawn again, it keeps the copy parsed from it: a fresh copy of the whole
// history every minute for as long as the file stays as it is (a full disk) is garbage that a busy
// page's engine may not collect for a long while. `force` draws whatever came.
export async function reloadUsage({ force = false } = {}) {
  let u;
  try {
    const text = await invokeText('load_usage');
    const minute = Math.floor(Date.now() / 60000);
    const drawn = state.usageDrawn;
    if (!force && text === drawn.text && minute === drawn.minute) return;
    u = text === drawn.text ? drawn.usage : JSON.parse(text);
    state.usageDrawn = { text, minute, usage: u };
  } catch {
    return; // the previous copy stays and nothing redraws
  }
  state.usage = isObject(u) ? u : {};
  renderUsagePanels();
}

export async function reloadConfig() {
  const stamp = readStamp();
  const c = await loadConfig();
  // A local write overlapped this read: its own config-changed brings a fresh reload.
  if (!readIsCurrent(stamp)) return;
  hydrate(c);
  renderAll();
}

const BUILTIN = {
  'data-tab': (value) => setTab(value),
  'data-span': (value) => {
    state.span = Number(value);
    renderHeader();
    callView('renderData');
    callView('renderLifetime');
  },
  'data-act': (value, el, ev) => actAction(value)?.(el, ev),
};

export function onClick(ev) {
  const el = typeof ev.target?.closest === 'function' ? ev.target.closest(CLICK_SELECTOR) : null;
  if (!el) return;
  const attr = CLICK_ORDER.find((a) => el.hasAttribute(a));
  const handler = BUILTIN[attr] ?? clickAction(attr);
  handler?.(el.getAttribute(attr), el, ev);
}

// Dragging the window by its header; a press on a button (span switcher, window buttons) is a click.
export function onHeaderPress(ev) {
  if (ev.button !== 0) return;
  if (typeof ev.target?.closest === 'function' && ev.target.closest('button')) return;
  ask('start_drag');
}

export const frameView = {
  name: 'frame',
  provides: { applyTheme, renderHeader, renderPersist },
  acts: {
    min: () => ask('win_minimize'),
    max: () => ask('win_toggle_maximize'),
    close: () => ask('close_dashboard'), // hides; the program runs on
  },
};
