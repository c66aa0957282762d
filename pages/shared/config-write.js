// The two writers of "config.json". Both pages write the file whole and share no lock: a write of one
// page can land between the other's read and its write, which then carries the older values back.
// So each page writes over a fresh read of the file, taking from it what the other page owns, and
// checks afterwards that its own keys stuck, writing again when they did not: the dashboard reads
// the file once more a short while after each write, the pill on the config-changed that every
// dashboard write sends. Which keys are whose is the settings table's (config-keys.js).
import { isObject } from './values.js';
import { DASH_KEYS, dayShiftOf, pillCopyRules, SETTINGS } from './config-keys.js';

// The keys only the pill writes; the dashboard's writes carry them as it read them.
export const PILL_KEYS = SETTINGS.filter((row) => row.owner === 'pill').map((row) => row.key);

// The file's object, or null when it cannot be read as one.
export async function readConfig(invoke) {
  try {
    const c = await invoke('load_config');
    return isObject(c) ? c : null;
  } catch {
    return null;
  }
}

// JSON text with object keys sorted, so values compare equal however their keys were ordered.
export const canon = (v) => JSON.stringify(v, (_, x) => (x && typeof x === 'object' && !Array.isArray(x)
  ? Object.fromEntries(Object.keys(x).sort().map((k) => [k, x[k]])) : x));

// A copy of `keys` of `doc`, as they are now.
export const pick = (doc, keys) => JSON.parse(JSON.stringify(Object.fromEntries(keys.map((k) => [k, doc[k]]))));

// The keys of `written` whose value in `file` is no longer the one written.
export const lostKeys = (file, written) => Object.keys(written).filter((k) => canon(file[k]) !== canon(written[k]));

// What a dashboard write carries, from the dashboard's memory `cfg`; the write lays these over the
// file as just read, keeping every other key as it is there.
export const dashboardKeys = (cfg) => Object.fromEntries(DASH_KEYS.map((k) => [k, cfg[k]]));

// Before each pill write, and on config-changed, the pill takes the dashboard's keys from `file` into
// `cfg`, each by its rule in the table, skipping the keys for which `skip(key)` is true (the pill's own
// edits not yet written). Answers the changes that need acting on: { aot, hotkeys, persist, dayStart },
// each present only when it changed.
const COPY_RULES = pillCopyRules();

export function takeDashboardKeys(cfg, file, skip = () => false) {
  const changed = {};
  for (const [key, rule] of COPY_RULES) {
    if (skip(key)) continue;
    const v = file[key];
    switch (rule) {
      case 'value':
        if (v !== null && v !== undefined) cfg[key] = v;
        break;
      case 'object':
        if (isObject(v)) cfg[key] = v;
        break;
      case 'overMemory':
        if (isObject(v)) cfg[key] = { ...(isObject(cfg[key]) ? cfg[key] : {}), ...v };
        break;
      case 'effect':
        if (v !== null && v !== undefined && v !== cfg[key]) {
          cfg[key] = v;
          changed[key] = v;
        }
        break;
      case 'shift':
        if (dayShiftOf(v) !== undefined) {
          cfg[key] = v;
          changed[key] = v;
        }
        break;
    }
  }
  return changed;
}
