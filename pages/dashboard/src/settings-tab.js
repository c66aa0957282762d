// The Settings tab: sliders with the ladder rule, switches, the theme buttons and "Reset stats".
import { DASH_KEYS, SLIDERS, STAGE_KEYS } from '../../shared/config-keys.js';
import { commit, whenHydrated } from './config-store.js';
import { $ } from '../../shared/dom.js';
import { hourShort } from './format.js';
import { esc } from '../../shared/esc.js';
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

// The label of each kind of slider the settings table names.
const LABELS = {
  minutes: (v) => `${v}m`,
  hm: hmLabel,
  seconds: brkLabel,
  count: (v) => `${v}`,
  dayStart: dayStartLabel,
  hours: goalMaxLabel,
  wholeHours: (v) => `${v}h`,
  hour: hourShort,
};

// The settings table's sliders, each with its label.
export const SET_SLIDERS = SLIDERS.map((s) => {
  if (!LABELS[s.label]) throw new Error(`slider ${s.key}: no label "${s.label}"`);
  return Object.freeze({ ...s, label: LABELS[s.label] });
});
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

// Every switch of the tab, by its data-toggle: the settings key it flips (`field` of that key's
// object, `inverted` where on means false), and, for those drawn in a rows box, its name and
// description. Launch at login is the system's, not a key of the file.
const SWITCHES = [
  { toggle: 'notif:reminders', key: 'notif', field: 'reminders', box: 'notifRows', name: 'Move reminders', desc: 'Nudge me when I\'ve been sitting too long' },
  { toggle: 'notif:celebrate', key: 'notif', field: 'celebrate', box: 'notifRows', name: 'Break celebrations', desc: 'A little cheer when you hit your daily goal' },
  { toggle: 'notif:summary', key: 'notif', field: 'summary', box: 'notifRows', name: 'Daily wrap-up', desc: 'A recap of your screen time each evening' },
  { toggle: 'notif:weekly', key: 'notif', field: 'weekly', box: 'notifRows', name: 'Weekly report', desc: 'Your habit trends, every Monday' },
  { toggle: 'notif:milestone', key: 'notif', field: 'milestone', box: 'notifRows', name: 'Milestone alerts', desc: 'When you unlock a new streak or badge' },
  { toggle: 'track:activity', key: 'paused', inverted: true, box: 'trackRows', name: 'Activity tracking', desc: 'Record which apps are on your screen' },
  { toggle: 'track:idle', key: 'track', field: 'idle', box: 'trackRows', name: 'Idle detection', desc: 'Pause the timer when you step away' },
  { toggle: 'track:sound', key: 'sound', box: 'trackRows', name: 'Nag sound', desc: 'A short chime when you cross the red line' },
  { toggle: 'track:aot', key: 'aot', box: 'trackRows', name: 'Always on top', desc: 'Float the pill over fullscreen games' },
  { toggle: 'track:opendash', key: 'openDash', box: 'trackRows', name: 'Open dashboard on startup', desc: 'Show this dashboard when Fernstroll launches — otherwise just the pill' },
  { toggle: 'track:boot', system: true, box: 'trackRows', name: 'Launch at startup', desc: 'Start Fernstroll with your PC — it comes up as just the pill' },
  { toggle: 'cfgbool:pauseMeeting', key: 'pauseMeeting', redraw: true, box: 'pauseRows', name: 'Pause nag in meetings', desc: 'Stay calm while a call app (Zoom, Teams, Meet…) is focused' },
  { toggle: 'cfgbool:pauseRelax', key: 'pauseRelax', redraw: true, box: 'pauseRows', name: 'Relax apps pause the timer', desc: 'Freeze the sit timer while a video player (VLC, etc.) is focused' },
  { toggle: 'cfgbool:gameHard', key: 'gameHard', redraw: true, box: 'pauseRows', name: 'Nag harder during games', desc: 'Shorten the alert thresholds while a game is focused' },
  { toggle: 'cfgbool:activeHours', key: 'activeHours', redraw: true, box: 'pauseRows', name: 'Active hours only', desc: 'Only nag between the hours below — silent otherwise' },
  { toggle: 'cfgbool:ring', key: 'ring', redraw: true, box: 'pillRows', name: 'Progress ring', desc: 'A ring around the pill timer that fills toward the next alert' },
  { toggle: 'cfgbool:breakCountdown', key: 'breakCountdown', redraw: true, box: 'pillRows', name: 'Break countdown', desc: 'When you step away, the pill counts down until it counts as a real break' },
  { toggle: 'cfgbool:hotkeys', key: 'hotkeys', redraw: true, box: 'pillRows', name: 'Global hotkeys', desc: 'Ctrl+Alt+G to stand up · Ctrl+Alt+H to hide/show the pill — from any app' },
  { toggle: 'app:updateauto', key: 'updateAutoCheck' },
  { toggle: 'pill:persist', key: 'persist' },
];
const SWITCH = new Map();
for (const sw of SWITCHES) {
  if (SWITCH.has(sw.toggle)) throw new Error(`switch ${sw.toggle} twice`);
  if (!sw.system && !DASH_KEYS.includes(sw.key)) throw new Error(`switch ${sw.toggle}: ${sw.key} is not the dashboard's`);
  SWITCH.set(sw.toggle, sw);
}
const ROW_BOXES = ['notifRows', 'trackRows', 'pauseRows', 'pillRows'];

// Whether a switch shows on.
function isOn(sw, c) {
  if (sw.system) return state.boot;
  const v = sw.field ? c[sw.key][sw.field] : c[sw.key];
  return sw.inverted ? v === false : Boolean(v);
}

function flip(sw, c) {
  const holder = sw.field ? c[sw.key] : c;
  const name = sw.field ?? sw.key;
  holder[name] = !holder[name];
}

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
      box.innerHTML = SWITCHES.filter((sw) => sw.box === id).map((sw) => setRow(sw.toggle, sw.name, sw.desc, isOn(sw, c))).join('');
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

function setBoot(on) {
  state.boot = on;
  renderSettings();
}

export function onToggle(value) {
  const sw = SWITCH.get(String(value));
  if (!sw) return;
  if (sw.system) {
    // Launch at login lives with the system, not in the settings file.
    setBoot(!state.boot);
    // The answer is the state read back from the system; a failed call leaves the flip shown.
    invoke('set_autostart', { enable: state.boot }).then((a) => setBoot(Boolean(a)), () => {});
    return;
  }
  whenHydrated(() => {
    flip(sw, state.cfg);
    if (sw.redraw) renderSettings();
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
