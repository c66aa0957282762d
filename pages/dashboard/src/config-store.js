// The dashboard's settings copy: reading it from "config.json" and writing back the keys it owns.
import { isObject } from '../../shared/values.js';
import { DASH_KEYS, dashFromFile } from '../../shared/config-keys.js';
import { canon, dashboardKeys, lostKeys, readConfig } from '../../shared/config-write.js';
import { emit, invoke } from './shell.js';
import { state } from './state.js';
import { renderAll } from './views.js';

export async function loadConfig() {
  return (await readConfig(invoke)) ?? {};
}

export function hydrate(loaded) {
  const c = isObject(loaded) ? loaded : {};
  Object.assign(state.cfg, dashFromFile(c));
  state.dayStart = state.cfg.dayStart;
  state.life = isObject(c.life) ? c.life : {};
  noteSeen(dashboardKeys(state.cfg));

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
export function readStamp() {
  return { asked: state.writes.asked, clean: state.writes.open === 0 };
}

export function readIsCurrent(stamp) {
  return stamp.clean && stamp.asked === state.writes.asked;
}

// A pill write that read the file just before ours landed puts our old values back (config-write.js).
// So a short while after each write the file is read once more, and keys the user changed that did
// not stick are written again (a few times at most).
export const VERIFY_MS = 400;
const VERIFY_TRIES = 3;

function noteSeen(values) {
  for (const [k, v] of Object.entries(values)) state.seen[k] = canon(v);
}

function scheduleVerify() {
  clearTimeout(state.verifyTimer);
  state.verifyTimer = setTimeout(verify, VERIFY_MS);
}

async function verify() {
  const expect = state.expect;
  if (!Object.keys(expect).length) return;
  const stamp = readStamp();
  const file = await loadConfig();
  // A newer write verifies itself; a reset page has nothing to check.
  if (state.expect !== expect || !readIsCurrent(stamp)) return;
  const lost = lostKeys(file, expect);
  for (const k of Object.keys(expect)) if (!lost.includes(k)) delete expect[k];
  if (!lost.length || ++state.verifyTries > VERIFY_TRIES) {
    state.expect = {};
    state.verifyTries = 0;
    return;
  }
  for (const k of lost) state.cfg[k] = expect[k];
  state.dayStart = state.cfg.dayStart;
  commit();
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
    noteSeen(keys);
    emit('config-changed').catch(() => {});
    scheduleVerify();
    return true;
  } finally {
    state.writes.open--;
  }
}

// Writes the dashboard's keys over the file's current object and tells the pill. The page redraws at
// once, without waiting for the round trip.
export function commit() {
  renderAll();
  state.writes.asked++;
  state.writes.open++;
  return whenHydrated(() => {
    const keys = dashboardKeys(state.cfg); // taken when asked: overlapping commits land in order
    for (const k of DASH_KEYS) if (canon(keys[k]) !== state.seen[k]) state.expect[k] = keys[k];
    return writeBack(keys);
  });
}
