// The settings document as the pill loads it: merged over the defaults.
import { isObject as isObj } from '../../../shared/values.js';
import { seedTally } from './tally.js';
import {
  DEFAULT_DAY_START, dayShiftOf, LEGACY_KEYS,
} from '../../../shared/config-keys.js';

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
