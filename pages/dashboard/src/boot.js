// The page's start: document listeners, the native wiring, and the rule that decides whether the
// window shows itself.
import { playWelcome, readReducedMotion } from './anim.js';
import { commit, hydrate, loadConfig, whenHydrated } from './config-store.js';
import { isTabId, onClick, onHeaderPress, reloadConfig, reloadUsage, setTab } from './frame.js';
import { ask, getVersion, invoke, listen, onFocusChanged } from './shell.js';
import { quiet } from '../../shared/shell-call.js';
import { state } from './state.js';
import { startPulses } from './pulses.js';
import { showDashUpdate, showUpdateMode } from './updates.js';
import { callView, renderAll, runListeners } from './views.js';

export const USAGE_RELOAD_MS = 10000;
export const BREAK_RELOAD_MS = 500;

const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

// The page's pulses, once started.
let pulses = null;

export function onHudState({ payload }) {
  const p = payload && typeof payload === 'object' ? payload : {};
  const before = state.hud.breaks;
  state.hud = { elapsed: num(p.elapsed), breaks: num(p.breaks), longest: num(p.longest), hadBreak: Boolean(p.hadBreak) };
  if (typeof p.paused === 'boolean') state.cfg.paused = p.paused;
  callView('renderLive');
  // The live clock repaints this second anyway: the dots' next step goes into the same repaint.
  pulses?.stepAhead();
  // A new break was just folded into the usage file; give the pill's save a moment to land.
  if (num(p.breaks) > before) setTimeout(reloadUsage, BREAK_RELOAD_MS);
}

export function onPersistToggle() {
  // A tray click can arrive before the start-up read of the file; flipping the in-memory default
  // then would write it over the stored choice.
  whenHydrated(() => {
    state.cfg.persist = state.cfg.persist === false;
    commit();
  });
}

export function onGoTab({ payload }) {
  if (isTabId(payload)) setTab(payload);
  reloadUsage();
  reloadConfig();
}

function onFocus({ payload }) {
  if (payload !== true) return;
  reloadUsage();
  reloadConfig();
}

export function installListeners() {
  document.addEventListener('change', (ev) => runListeners('change', ev));
  document.addEventListener('click', onClick);
  document.addEventListener('input', (ev) => runListeners('input', ev));
  window.addEventListener('blur', (ev) => runListeners('blur', ev));
  document.getElementById('hdr')?.addEventListener('mousedown', onHeaderPress);
}

export function wireNative() {
  quiet(listen('hud-state', onHudState));
  quiet(listen('config-changed', () => reloadConfig()));
  quiet(listen('update-ready', ({ payload }) => showDashUpdate(payload)));
  ask('update_mode').then(showUpdateMode);
  ask('pending_update').then((v) => {
    if (typeof v === 'string' && v) showDashUpdate(v);
  });
  quiet(listen('persist-toggle', onPersistToggle));
  // A hidden dashboard draws nothing no one would see; showing it reloads (go-tab, focus).
  const interval = setInterval(() => document.hidden || reloadUsage(), USAGE_RELOAD_MS);
  quiet(listen('go-tab', onGoTab));
  quiet(listen('welcome', () => playWelcome()));
  // A click inside the window is no blur: typing just before the tray's Quit must still be saved.
  quiet(listen('quit-requested', () => callView('flushNotes')));
  quiet(onFocusChanged(onFocus));
  invoke('get_autostart').then((a) => {
    state.boot = Boolean(a);
    callView('renderSettings');
  }, () => {});
  return interval;
}

// A hidden web view paints no frames, so an animation frame alone may never come: a short timer
// stands in for it, and whichever fires first shows the window.
const SHOW_FALLBACK_MS = 100;
function showOnNextFrame() {
  let shown = false;
  const show = () => {
    if (shown) return;
    shown = true;
    ask('show_self');
  };
  globalThis.requestAnimationFrame?.(show);
  setTimeout(show, SHOW_FALLBACK_MS);
}

export async function startApp() {
  const [minimized, c] = await Promise.all([
    invoke('launched_minimized').then((v) => v === true, () => false),
    loadConfig(),
  ]);
  hydrate(c);
  renderAll();
  setTab('overview');
  // A dashboard that starts hidden holds no usage until it shows (go-tab and focus load it then):
  // a long history would sit in memory, drawn into every panel, for no one.
  const shows = state.cfg.openDash && !minimized;
  if (shows) reloadUsage();
  callView('loadNotes');
  if (shows) {
    showOnNextFrame();
    playWelcome();
  }
}

export function boot() {
  getVersion().then((v) => {
    if (typeof v === 'string' && v) document.getElementById('brandVer').textContent = `v${v}`;
  }, () => {});
  readReducedMotion();
  pulses = startPulses(document);
  installListeners();
  wireNative();
  callView('wireCtxMenu');
  return startApp();
}
