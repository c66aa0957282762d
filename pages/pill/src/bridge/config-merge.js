// The settings document: the pill's defaults, the load-time merge, and the rules by which the pill
// takes the dashboard's keys from the file.
import { isObject as isObj } from '../../../shared/values.js';
import { seedTally } from './tally.js';
import {
  DEFAULT_DAY_START, dayShiftOf, LEGACY_KEYS, pillCopyRules, pillDefaults,
} from '../../../shared/config-keys.js';

export { DEFAULT_DAY_START, LIFE_DEFAULTS } from '../../../shared/config-keys.js';

// The pill's defaults; `today` is the day key stamped on the default tally.
export const makeDefaults = pillDefaults;

// Objects rebuilt field by field at load, so a field missing in the file takes its default.
const NESTED = ['show', 'life'];

// Merges what load_config answered over the defaults. `defaults` is the document built when the
// bridge script loaded; `dayKeyOf(dayStart)` gives today's key for a day shift; `usage` is the
// loaded usage document, whose rollup seeds a tally of another day.
// Answers { cfg, dayStart }.
export function pillDocument(loaded, defaults, dayKeyOf, usage = {}) {
  const src = isObj(loaded) ? loaded : {};
  // Spread, not assigned key by key: a "__proto__" key of the file stays a key of the document.
  const cfg = { ...JSON.parse(JSON.stringify(defaults)), ...src }; // plain JSON data
  const dayStart = dayShiftOf(src.dayStart) ?? DEFAULT_DAY_START;
  for (const k of NESTED) {
    cfg[k] = { ...defaults[k], ...(isObj(src[k]) ? src[k] : {}) };
  }
  cfg.stats = seedTally(src.stats, dayKeyOf(dayStart), usage);
  for (const k of LEGACY_KEYS) delete cfg[k];
  return { cfg, dayStart };
}

// How each key the dashboard may have changed is taken from the file: the settings table's rules.
const COPY_RULES = pillCopyRules();

// Copies the dashboard's keys from `file` into `cfg`, skipping the keys for which `skip(key)` is
// true (the pill's own edits not yet written). Answers the changes that need acting on:
// { aot, hotkeys, persist, dayStart }, each present only when it changed.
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
        if (isObj(v)) cfg[key] = v;
        break;
      case 'overMemory':
        if (isObj(v)) cfg[key] = { ...(isObj(cfg[key]) ? cfg[key] : {}), ...v };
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
