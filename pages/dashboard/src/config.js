// The dashboard's settings copy: reading it from "config.json" and writing back the keys it owns.
import { isSet } from './catalog.js';
import { renderAll } from './registry.js';
import { emit, invoke } from './shell.js';
import { state } from './state.js';

// The keys the dashboard owns; every other key of the file belongs to the pill or to nobody we know.
export const DASH_KEYS = [
  'theme', 'warn', 'nag', 'brkSec', 'goal', 'goalMax', 'warning', 'critical', 'insane', 'aot',
  'sound', 'paused', 'notif', 'track', 'openDash', 'dayStart', 'persist', 'updateCheckHours',
  'updateAutoCheck', 'dayFmt', 'catOverride', 'hideApps', 'noTrack', 'pauseMeeting', 'pauseRelax',
  'gameHard', 'activeHours', 'activeFrom', 'activeTo', 'ring', 'breakCountdown', 'hotkeys',
];

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const present = (v) => v !== undefined && v !== null;

// [key, fallback, rule]: 'set' takes the file's value when set, 'present' when not null (0 kept),
// 'true' is true unless the file says false, 'flag' is true exactly when the file's value is set.
const RULES = [
  ['theme', 'light', 'set'], ['warn', 12, 'set'], ['nag', 30, 'set'], ['warning', 60, 'set'],
  ['critical', 120, 'set'], ['insane', 240, 'set'], ['goal', 3, 'set'], ['goalMax', 420, 'set'],
  ['updateCheckHours', 12, 'set'], ['dayFmt', 'letter', 'set'],
  ['brkSec', 120, 'present'], ['activeFrom', 9, 'present'], ['activeTo', 18, 'present'],
  ['aot', true, 'true'], ['openDash', true, 'true'], ['persist', true, 'true'],
  ['updateAutoCheck', true, 'true'],
  ...['sound', 'paused', 'pauseMeeting', 'pauseRelax', 'gameHard', 'activeHours', 'ring',
    'breakCountdown', 'hotkeys'].map((k) => [k, false, 'flag']),
];

const take = {
  set: (v, d) => (isSet(v) ? v : d),
  present: (v, d) => (present(v) ? v : d),
  true: (v) => v !== false,
  flag: (v) => isSet(v),
};

export async function loadConfig() {
  try {
    const c = await invoke('load_config');
    return isObject(c) ? c : {};
  } catch {
    return {};
  }
}

export function hydrate(loaded) {
  const c = isObject(loaded) ? loaded : {};
  const cfg = state.cfg;
  for (const [key, fallback, rule] of RULES) cfg[key] = take[rule](c[key], fallback);
  cfg.dayStart = typeof c.dayStart === 'number' ? c.dayStart : 4;
  state.dayStart = cfg.dayStart;
  cfg.notif = {
    reminders: true, celebrate: true, summary: true, weekly: false, milestone: true,
    ...(isObject(c.notif) ? c.notif : {}),
  };
  cfg.track = { idle: true, ...(isObject(c.track) ? c.track : {}) };
  for (const key of ['catOverride', 'hideApps', 'noTrack']) cfg[key] = isObject(c[key]) ? c[key] : {};
  state.life = isObject(c.life) ? c.life : {};

  if (!state.hydrated) {
    state.hydrated = true;
    for (const fn of state.afterHydrate.splice(0)) fn();
  }
}

// Runs fn once the settings have been read from the file, at once when they already have. Until
// then cfg holds only the in-memory defaults, which must never reach the file.
export function whenHydrated(fn) {
  if (state.hydrated) return Promise.resolve(fn());
  return new Promise((resolve) => state.afterHydrate.push(() => resolve(fn())));
}

// Local writes: how many were asked for, and how many have not settled yet. A settings read that
// overlaps one may hold the file from before it; hydrating that would undo the user's change in
// memory, and the next write would then store the undone value.
const writes = { asked: 0, open: 0 };

export function readStamp() {
  return { asked: writes.asked, clean: writes.open === 0 };
}

export function readIsCurrent(stamp) {
  return stamp.clean && stamp.asked === writes.asked;
}

async function writeBack(keys) {
  try {
    const file = await loadConfig();
    Object.assign(file, keys);
    try {
      await invoke('save_config', { cfg: file });
    } catch {
      return false; // dropped silently; the next reload shows the file's values again
    }
    emit('config-changed').catch(() => {});
    return true;
  } finally {
    writes.open--;
  }
}

const snapshot = () => Object.fromEntries(DASH_KEYS.map((k) => [k, state.cfg[k]]));

// Writes the dashboard's keys over the file's current object and tells the pill. The page redraws at
// once, without waiting for the round trip. The keys are taken when asked, so overlapping commits
// land in the order they were made.
export function commit() {
  renderAll();
  writes.asked++;
  writes.open++;
  return whenHydrated(() => writeBack(snapshot()));
}
