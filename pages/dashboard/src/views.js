// The view table. Every view module exports one descriptor; the frame builds its redraw order, its
// click dispatch and its tab hooks from them. The orders themselves are fixed here: views say what
// they provide, never where it runs.
//
// A descriptor:
//   { name,                              // for load errors
//     tab,                               // optional: the panel it owns (a tab id)
//     panel,                             // optional: that panel's markup, put in place at install
//     provides: { renderData() {}, … },  // names from FRAME_NAMES
//     clicks: { 'data-noteid'(value, el, ev) {}, … },   // attributes from CLICK_ORDER
//     acts: { notenew(el, ev) {}, … },   // data-act values
//     listeners: { input(ev) {}, change(ev) {}, blur(ev) {} },
//     onOpen(), afterOpen() }            // run by setTab for `tab`: before / after its entrance
// A name provided twice, or one the frame never calls, throws at install.

// Full redraw, in this order.
export const RENDER_ORDER = [
  'applyTheme', 'renderHeader', 'renderLive', 'renderData', 'renderLifetime', 'renderHabits',
  'renderBreaks', 'renderSettings', 'renderLogs', 'renderNotes', 'renderReleases', 'renderPersist',
];
// The views fed by the usage document, in this order.
export const USAGE_ORDER = ['renderData', 'renderLifetime', 'renderHabits', 'renderBreaks', 'renderLogs'];
// Called by name from the start-up sequence and from other views.
const OTHER_NAMES = [
  'wireCtxMenu', 'loadNotes', 'flushNotes', 'renderScreenAnalytics', 'disarmNoteDelete', 'renderHeatmap',
  'openDayFmtMenu',
];
export const FRAME_NAMES = [...RENDER_ORDER, ...OTHER_NAMES];

// The attributes a clickable element may carry, in the order they are tried; only the first one
// present on the nearest carrier acts.
export const CLICK_ORDER = [
  'data-noteid', 'data-logmode', 'data-saview', 'data-sametric', 'data-sagran', 'data-sashape',
  'data-samode', 'data-satoggle', 'data-logday', 'data-tab', 'data-span', 'data-theme', 'data-toggle',
  'data-act',
];
export const CLICK_SELECTOR = CLICK_ORDER.map((a) => `[${a}]`).join(',');

const LISTENER_KINDS = ['input', 'change', 'blur'];

export function makeTable() {
  return {
    provided: new Map(), // name -> { fn, view }
    clicks: new Map(),
    acts: new Map(),
    listeners: { input: [], change: [], blur: [] },
    opens: new Map(), // tab -> [{ onOpen, afterOpen }]
    views: [],
  };
}

function claim(map, key, value, what, view) {
  if (map.has(key)) throw new Error(`view ${view}: ${what} "${key}" is already provided by ${map.get(key).view}`);
  map.set(key, { ...value, view });
}

export function installViews(table, descriptors) {
  for (const d of descriptors) {
    const view = d.name ?? d.tab ?? '?';
    for (const [name, fn] of Object.entries(d.provides ?? {})) {
      if (!FRAME_NAMES.includes(name)) throw new Error(`view ${view}: the frame never calls "${name}"`);
      claim(table.provided, name, { fn }, 'name', view);
    }
    for (const [attr, fn] of Object.entries(d.clicks ?? {})) {
      if (!CLICK_ORDER.includes(attr) || attr === 'data-act') throw new Error(`view ${view}: no click goes to "${attr}"`);
      claim(table.clicks, attr, { fn }, 'click attribute', view);
    }
    for (const [act, fn] of Object.entries(d.acts ?? {})) claim(table.acts, act, { fn }, 'action', view);
    for (const [kind, fn] of Object.entries(d.listeners ?? {})) {
      if (!LISTENER_KINDS.includes(kind)) throw new Error(`view ${view}: no listener kind "${kind}"`);
      table.listeners[kind].push(fn);
    }
    if (d.onOpen || d.afterOpen) {
      if (!d.tab) throw new Error(`view ${view}: tab hooks need a tab`);
      const list = table.opens.get(d.tab) ?? [];
      list.push({ onOpen: d.onOpen, afterOpen: d.afterOpen });
      table.opens.set(d.tab, list);
    }
    table.views.push(d);
  }
  return table;
}

// Names the frame calls that no installed view provides.
export const missingNames = (table) => FRAME_NAMES.filter((n) => !table.provided.has(n));

// One broken view must not stop the others from drawing; the fault still surfaces.
export function guarded(fn, args) {
  try {
    return fn(...args);
  } catch (e) {
    queueMicrotask(() => { throw e; });
    return undefined;
  }
}

// The page's own table.
export const table = makeTable();

export function callView(name, ...args) {
  if (!FRAME_NAMES.includes(name)) throw new Error(`no view name "${name}"`);
  const entry = table.provided.get(name);
  return entry ? guarded(entry.fn, args) : undefined;
}

export const hasView = (name) => table.provided.has(name);

export function renderAll() {
  for (const name of RENDER_ORDER) callView(name);
}

export function renderUsagePanels() {
  for (const name of USAGE_ORDER) callView(name);
}

export const clickAction = (attr) => table.clicks.get(attr)?.fn;
export const actAction = (value) => table.acts.get(value)?.fn;

export function runListeners(kind, event) {
  for (const fn of table.listeners[kind]) guarded(fn, [event]);
}

export function runOpenHooks(tab, phase) {
  for (const hooks of table.opens.get(tab) ?? []) if (hooks[phase]) guarded(hooks[phase], []);
}

// Puts each view's panel markup in its section.
export function mountPanels(doc = document) {
  for (const d of table.views) {
    if (!d.tab || d.panel === undefined) continue;
    const section = doc.querySelector(`[data-panel="${d.tab}"]`);
    if (section) section.innerHTML = d.panel;
  }
}
