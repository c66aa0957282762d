// Where the views plug into the frame. A view module registers its renderers, click actions and
// input handlers by name; the frame calls whatever is registered and skips the rest, so adding a
// view is adding a module and importing it from the entry script.
//
// Names the frame calls:
//   full redraw, in order: applyTheme renderHeader renderLive renderData renderLifetime renderHabits
//     renderBreaks renderSettings renderLogs renderNotes renderReleases renderPersist
//   usage redraw: renderData renderLifetime renderHabits renderBreaks renderLogs
//   renderLive on every hud-state; on opening a tab: renderLogs (logs), disarmNoteDelete and
//     renderNotes (notes), renderScreenAnalytics(true) (graphs, after the entrance)
//   at start: wireCtxMenu before the settings load, loadNotes after the first usage reload
// Click attributes without a built-in action (data-noteid, data-logmode, data-saview, data-sametric,
// data-sagran, data-sashape, data-samode, data-satoggle, data-logday) go to registerAttrAction;
// data-act values to registerAct; document input/change and window blur to registerListener.

const views = new Map();
const attrActions = new Map();
const acts = new Map();
const listeners = { input: [], change: [], blur: [] };

export function registerView(name, fn) {
  views.set(name, fn);
}

export function callView(name, ...args) {
  const fn = views.get(name);
  if (!fn) return undefined;
  try {
    return fn(...args);
  } catch (e) {
    // One broken view must not stop the others from drawing; surface the fault anyway.
    queueMicrotask(() => { throw e; });
    return undefined;
  }
}

export const hasView = (name) => views.has(name);

// Full redraw, in this order.
const ALL = [
  'applyTheme', 'renderHeader', 'renderLive', 'renderData', 'renderLifetime', 'renderHabits',
  'renderBreaks', 'renderSettings', 'renderLogs', 'renderNotes', 'renderReleases', 'renderPersist',
];
// The views fed by the usage document.
const USAGE = ['renderData', 'renderLifetime', 'renderHabits', 'renderBreaks', 'renderLogs'];

export function renderAll() {
  for (const name of ALL) callView(name);
}

export function renderUsagePanels() {
  for (const name of USAGE) callView(name);
}

// Click actions keyed by data attribute (data-noteid, data-logday, ...): fn(value, element, event).
export function registerAttrAction(attr, fn) {
  attrActions.set(attr, fn);
}
export const attrAction = (attr) => attrActions.get(attr);

// data-act values: fn(element, event).
export function registerAct(value, fn) {
  acts.set(value, fn);
}
export const actAction = (value) => acts.get(value);

// Document-level input and change, window blur: every handler sees every event and picks its own.
export function registerListener(kind, fn) {
  listeners[kind].push(fn);
}
export function runListeners(kind, event) {
  for (const fn of listeners[kind]) fn(event);
}
