// The Settings tab: sliders with the ladder rule, switches, the theme buttons and "Reset stats".
import { STAGE_KEYS } from '../../shared/config-keys.js';
import { commit, whenHydrated } from './config-store.js';
import { $ } from './dom.js';
import { esc, hourShort } from './format.js';
import { emit, invoke } from './shell.js';
import { state, zeroHud } from './state.js';
import { renderAll } from './views.js';

export function hmLabel(v) {
  if (v < 60) return `${v}m`;
  const h = Math.floor(v / 60);
  const m = v % 60;
  return m ? `${h}h ${m}m` : `${h}h`;
}

const brkLabel = (v) => (v < 60 ? `${v}s` : `${v / 60}m`);
const dayStartLabel = (v) => (v === 0 ? '12a' : `${v}a`);
const goalMaxLabel = (v) => (v % 60 === 0 ? `${v / 60}h` : `${(v / 60).toFixed(1)}h`);

export const SET_SLIDERS = [
  { key: 'warn', box: 'warnOpts', min: 5, max: 60, step: 1, label: (v) => `${v}m` },
  { key: 'nag', box: 'nagOpts', min: 10, max: 120, step: 1, label: hmLabel },
  { key: 'warning', box: 'warningOpts', min: 15, max: 180, step: 5, label: hmLabel },
  { key: 'critical', box: 'critOpts', min: 20, max: 240, step: 5, label: hmLabel },
  { key: 'insane', box: 'insaneOpts', min: 30, max: 360, step: 5, label: hmLabel },
  { key: 'brkSec', box: 'brkOpts', min: 15, max: 300, step: 15, label: brkLabel },
  { key: 'goal', box: 'goalOpts', min: 1, max: 8, step: 1, label: (v) => `${v}` },
  { key: 'dayStart', box: 'dayStartOpts', min: 0, max: 8, step: 1, label: dayStartLabel },
  { key: 'goalMax', box: 'goalMaxOpts', min: 120, max: 720, step: 30, label: goalMaxLabel },
  { key: 'updateCheckHours', box: 'upintOpts', min: 1, max: 72, step: 1, label: (v) => `${v}h` },
  { key: 'activeFrom', box: 'activeFromOpts', min: 0, max: 23, step: 1, label: hourShort },
  { key: 'activeTo', box: 'activeToOpts', min: 0, max: 23, step: 1, label: hourShort },
];
const sliderOf = (key) => SET_SLIDERS.find((s) => s.key === key);

// The stage thresholds, lowest first, each kept inside its own slider's range.
const LADDER = STAGE_KEYS;

export function applyLadder(cfg) {
  const v = Object.fromEntries(LADDER.map((k) => [k, Number(cfg[k])]));
  for (let i = 1; i < LADDER.length; i++) {
    const k = LADDER[i];
    const prev = v[LADDER[i - 1]];
    if (!(v[k] > prev)) v[k] = prev + 5;
  }
  for (const k of LADDER) {
    const { min, max } = sliderOf(k);
    cfg[k] = Number.isFinite(v[k]) ? Math.min(max, Math.max(min, v[k])) : min;
  }
}

export function renderSetSlider(s, value) {
  return `<input type="range" class="mt-setrange" min="${s.min}" max="${s.max}" step="${s.step}" `
    + `value="${esc(value)}" data-setkey="${s.key}" aria-label="${s.key}">`
    + `<span class="mt-rangeval" id="${s.box}V">${esc(s.label(value))}</span>`;
}

// [data-toggle, name, description, on?, rows container]
const ROWS = [
  ['notif:reminders', 'Move reminders', 'Nudge me when I\'ve been sitting too long', (c) => c.notif.reminders, 'notifRows'],
  ['notif:celebrate', 'Break celebrations', 'A little cheer when you hit your daily goal', (c) => c.notif.celebrate, 'notifRows'],
  ['notif:summary', 'Daily wrap-up', 'A recap of your screen time each evening', (c) => c.notif.summary, 'notifRows'],
  ['notif:weekly', 'Weekly report', 'Your habit trends, every Monday', (c) => c.notif.weekly, 'notifRows'],
  ['notif:milestone', 'Milestone alerts', 'When you unlock a new streak or badge', (c) => c.notif.milestone, 'notifRows'],
  ['track:activity', 'Activity tracking', 'Record which apps are on your screen', (c) => c.paused === false, 'trackRows'],
  ['track:idle', 'Idle detection', 'Pause the timer when you step away', (c) => c.track.idle, 'trackRows'],
  ['track:sound', 'Nag sound', 'A short chime when you cross the red line', (c) => c.sound, 'trackRows'],
  ['track:aot', 'Always on top', 'Float the pill over fullscreen games', (c) => c.aot, 'trackRows'],
  ['track:opendash', 'Open dashboard on startup', 'Show this dashboard when Fernstroll launches — otherwise just the pill', (c) => c.openDash, 'trackRows'],
  ['track:boot', 'Launch at startup', 'Start Fernstroll with your PC — it comes up as just the pill', () => state.boot, 'trackRows'],
  ['cfgbool:pauseMeeting', 'Pause nag in meetings', 'Stay calm while a call app (Zoom, Teams, Meet…) is focused', (c) => c.pauseMeeting, 'pauseRows'],
  ['cfgbool:pauseRelax', 'Relax apps pause the timer', 'Freeze the sit timer while a video player (VLC, etc.) is focused', (c) => c.pauseRelax, 'pauseRows'],
  ['cfgbool:gameHard', 'Nag harder during games', 'Shorten the alert thresholds while a game is focused', (c) => c.gameHard, 'pauseRows'],
  ['cfgbool:activeHours', 'Active hours only', 'Only nag between the hours below — silent otherwise', (c) => c.activeHours, 'pauseRows'],
  ['cfgbool:ring', 'Progress ring', 'A ring around the pill timer that fills toward the next alert', (c) => c.ring, 'pillRows'],
  ['cfgbool:breakCountdown', 'Break countdown', 'When you step away, the pill counts down until it counts as a real break', (c) => c.breakCountdown, 'pillRows'],
  ['cfgbool:hotkeys', 'Global hotkeys', 'Ctrl+Alt+G to stand up · Ctrl+Alt+H to hide/show the pill — from any app', (c) => c.hotkeys, 'pillRows'],
];
const ROW_BOXES = ['notifRows', 'trackRows', 'pauseRows', 'pillRows'];

function setRow(toggle, name, desc, on) {
  return `<div class="mt-setr"><div><div class="mt-setn">${esc(name)}</div><div class="mt-sets">${esc(desc)}</div></div>`
    + `<button class="mt-tog${on ? ' on' : ''}" data-toggle="${toggle}" role="switch" aria-label="${esc(name)}"></button></div>`;
}


export function renderSettings() {
  const c = state.cfg;
  for (const s of SET_SLIDERS) {
    const box = $(s.box);
    if (!box) continue;
    const input = box.querySelector('input[data-setkey]');
    if (input) {
      // Updated in place: replacing the element would drop a drag in progress.
      input.value = String(c[s.key]);
      box.querySelector('.mt-rangeval').textContent = s.label(c[s.key]);
    } else {
      box.innerHTML = renderSetSlider(s, c[s.key]);
    }
  }
  for (const b of document.querySelectorAll('.mt-sgb[data-theme]')) b.classList.toggle('on', b.dataset.theme === c.theme);
  $('upAutoTog')?.classList.toggle('on', c.updateAutoCheck !== false);
  $('upIntRow')?.classList.toggle('dim', c.updateAutoCheck === false);
  for (const id of ROW_BOXES) {
    const box = $(id);
    if (box) {
      box.innerHTML = ROWS.filter((r) => r[4] === id).map(([t, n, d, on]) => setRow(t, n, d, Boolean(on(c)))).join('');
    }
  }
  $('activeHoursRow')?.classList.toggle('dim', !c.activeHours);
}

function sliderEvent(ev) {
  const el = ev.target;
  const s = el?.dataset && sliderOf(el.dataset.setkey);
  if (!s) return null;
  const v = Number(el.value);
  state.cfg[s.key] = v;
  if (s.key === 'dayStart') state.dayStart = v;
  const label = $(`${s.box}V`);
  if (label) label.textContent = s.label(v);
  return s;
}

// While dragging: memory and the label only; nothing is drawn or written.
export function onSliderInput(ev) {
  sliderEvent(ev);
}

export function onSliderChange(ev) {
  if (!sliderEvent(ev)) return;
  applyLadder(state.cfg);
  commit();
}

// flips of settings that go to the file; a missing value turns on
const FLIPS = {
  'track:activity': (c) => { c.paused = !c.paused; },
  'track:aot': (c) => { c.aot = !c.aot; },
  'track:sound': (c) => { c.sound = !c.sound; },
  'track:idle': (c) => { c.track.idle = !c.track.idle; },
  'track:opendash': (c) => { c.openDash = !c.openDash; },
  'app:updateauto': (c) => { c.updateAutoCheck = !c.updateAutoCheck; },
  'pill:persist': (c) => { c.persist = !c.persist; },
};

function setBoot(on) {
  state.boot = on;
  renderSettings();
}

export function onToggle(value) {
  const [group, key] = String(value).split(':');
  if (value === 'track:boot') {
    // Launch at login lives with the system, not in the settings file.
    setBoot(!state.boot);
    // The answer is the state read back from the system; a failed call leaves the flip shown.
    invoke('set_autostart', { enable: state.boot }).then((a) => setBoot(Boolean(a)), () => {});
    return;
  }
  whenHydrated(() => {
    const c = state.cfg;
    if (group === 'notif' && key) {
      c.notif[key] = !c.notif[key];
    } else if (group === 'cfgbool' && key) {
      c[key] = !c[key];
      renderSettings();
    } else if (FLIPS[value]) {
      FLIPS[value](c);
    } else {
      return;
    }
    commit();
  });
}

export function onTheme(value) {
  whenHydrated(() => {
    state.cfg.theme = value;
    commit();
  });
}

export function resetStats() {
  emit('reset-stats').catch(() => {});
  state.hud = zeroHud();
  renderAll();
}

export const settingsView = {
  name: 'settings',
  tab: 'settings',
  provides: { renderSettings },
  clicks: { 'data-toggle': onToggle, 'data-theme': onTheme },
  acts: { reset: resetStats },
  listeners: { input: onSliderInput, change: onSliderChange },
};
