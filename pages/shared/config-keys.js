// The settings document ("config.json") as one table: every key with its kind and range, its default
// on each page, its owner and how each page takes it from the file. Both pages' defaults, loads and
// write-backs are read from here.
import { isObject } from './values.js';

// Kinds and the ranges a value needs to work. A stored value that fails its key's check is treated
// as absent and takes the default (a hand-edited brkSec of -1 would otherwise keep the pill on a
// break forever, "abc" never detect one, a dayStart of 1e300 count usage under "NaN-NaN-NaN").
// Thresholds outside what the Settings sliders offer still work, so they are kept.
const int = (min, max) => (v) => Number.isInteger(v) && v >= min && v <= max;
const oneOf = (...values) => (v) => values.includes(v);
// Switches are read as truthy or not, as each page's rule says.
const bool = () => true;
const object = (v) => isObject(v);
const positive = (v) => typeof v === 'number' && Number.isFinite(v) && v > 0;
// 0 is kept where a page's rule keeps it (it then reads as unset: a break threshold of 0 means 120 s).
const seconds = (v) => typeof v === 'number' && Number.isFinite(v) && v >= 0;
const position = (v) => v === null || (isObject(v) && Number.isFinite(v.x) && Number.isFinite(v.y));
const list = (v) => Array.isArray(v);

// Rules by which the pill takes a dashboard key from the file on config-changed:
//   value:  when the file holds it with a value other than null
//   object: copied whole when the file holds an object there
//   merge:  the file's fields merged over the object in memory
//   effect: when not null and different from memory; the change is acted on
//   shift:  only when it is a usable day shift; acted on
// Rules by which the dashboard's hydrate takes a key ("set": present and not null, false, 0 or ""):
//   set, present (not null; 0 kept), true (true unless false), flag (true exactly when set),
//   shift (a usable day shift), merge (fields over the defaults), object (an object, else {})
// Rules by which the pill engine mirrors a key into its state ("missing": absent, null, 0, false, ""):
//   missing (the default when missing), bool (taken as a bool), present (the default when null),
//   merge (fields over the state's), brkSec (its own fallback chain)

export const LIFE_DEFAULTS = Object.freeze({
  breaks: 0, cleanSessions: 0, nagSessions: 0, offScreenSec: 0, longBreakSec: 0, longestBreakSec: 0,
  longestSitSec: 0, screenSec: 0, daysActive: 0, currentStreak: 0, bestStreak: 0,
  firstDay: null, lastActiveDay: null,
});

const NOTIF = { reminders: true, celebrate: true, summary: true, weekly: false, milestone: true };
const TODAY = Symbol('today'); // the default tally is stamped with today's key when made

// Owners, by which page's writes change a key (every pill write carries all keys it holds, so it
// writes the dashboard's keys back as it last read them; the dashboard writes only its own):
//   pill: the pill's alone; the dashboard never writes it
//   dash: the dashboard's alone
//   both: the dashboard's, and the pill changes it too: theme (its menu item), persist ("Hide
//         Pill"), warn and nag (the theme item's write-back sends them as the engine reads them)

// key, check, pill default, dashboard default, owner, pill copy, dashboard take, engine mirror
// (undefined: not that page's key)
const ROWS = [
  ['pos', position, null, undefined, 'pill'],
  ['view', int(0, 2), 2, undefined, 'pill'],
  ['theme', oneOf('light', 'dark'), 'dark', 'light', 'both', 'value', 'set', 'missing'],
  ['warn', positive, 12, 12, 'both', 'value', 'set', 'missing'],
  ['nag', positive, 30, 30, 'both', 'value', 'set', 'missing'],
  ['warning', positive, 60, 60, 'dash', 'value', 'set', 'missing'],
  ['critical', positive, 120, 120, 'dash', 'value', 'set', 'missing'],
  ['insane', positive, 240, 240, 'dash', 'value', 'set', 'missing'],
  ['brk', positive, 2, undefined, 'pill', 'value', undefined, 'missing'],
  ['dayStart', int(0, 23), 4, 4, 'dash', 'shift', 'shift'],
  ['brkSec', seconds, 120, 120, 'dash', 'value', 'present', 'brkSec'],
  ['sens', oneOf('Low', 'Med', 'High'), 'Med', undefined, 'pill', 'value', undefined, 'missing'],
  ['aot', bool, true, true, 'dash', 'effect', 'true'],
  ['sound', bool, false, false, 'dash', 'value', 'flag', 'bool'],
  ['paused', bool, false, false, 'dash', 'value', 'flag', 'bool'],
  ['persist', bool, true, true, 'both', 'effect', 'true'],
  ['catOverride', object, {}, {}, 'dash', 'object', 'object'],
  ['hideApps', object, {}, {}, 'dash', 'object', 'object'],
  ['noTrack', object, {}, {}, 'dash', 'object', 'object'],
  ['pauseMeeting', bool, false, false, 'dash', 'value', 'flag', 'bool'],
  ['pauseRelax', bool, false, false, 'dash', 'value', 'flag', 'bool'],
  ['gameHard', bool, false, false, 'dash', 'value', 'flag', 'bool'],
  ['activeHours', bool, false, false, 'dash', 'value', 'flag', 'bool'],
  ['activeFrom', int(0, 23), 9, 9, 'dash', 'value', 'present', 'present'],
  ['activeTo', int(0, 23), 18, 18, 'dash', 'value', 'present', 'present'],
  ['ring', bool, false, false, 'dash', 'value', 'flag', 'bool'],
  ['breakCountdown', bool, false, false, 'dash', 'value', 'flag', 'bool'],
  ['hotkeys', bool, false, false, 'dash', 'effect', 'flag'],
  ['show', object, { breaks: true, longest: true, since: true }, undefined, 'pill', 'merge', undefined, 'merge'],
  ['tasks', list, [], undefined, 'pill'],
  ['stats', object, TODAY, undefined, 'pill'],
  ['life', object, LIFE_DEFAULTS, undefined, 'pill'],
  ['goal', positive, undefined, 3, 'dash', 'value', 'set'],
  ['goalMax', positive, undefined, 420, 'dash', 'value', 'set'],
  ['notif', object, undefined, NOTIF, 'dash', 'object', 'merge'],
  ['track', object, undefined, { idle: true }, 'dash', 'object', 'merge'],
  ['dayFmt', oneOf('letter', 'relative', 'date', 'weekday', 'hybrid'), undefined, 'letter', 'dash', 'value', 'set'],
  ['openDash', bool, undefined, true, 'dash', 'value', 'true'],
  ['updateCheckHours', positive, undefined, 12, 'dash', 'value', 'set'],
  ['updateAutoCheck', bool, undefined, true, 'dash', 'value', 'true'],
];

export const SETTINGS = ROWS.map(([key, check, pill, dash, owner, pillCopy, dashTake, engine]) =>
  Object.freeze({ key, check, pill, dash, owner, pillCopy, dashTake, engine }));

const BY_KEY = new Map(SETTINGS.map((row) => [row.key, row]));

// Keys of old versions, deleted when the pill loads the document.
export const LEGACY_KEYS = ['mini', 'sync'];

export const DEFAULT_DAY_START = BY_KEY.get('dayStart').pill;

// The dashboard's default of one key, for views that fall back to it when a value is unusable.
export const dashDefault = (key) => BY_KEY.get(key)?.dash;

// The stage thresholds, lowest first.
export const STAGE_KEYS = ['warn', 'nag', 'warning', 'critical', 'insane'];

// The stored value when it is of its key's kind and range, else undefined (as if absent).
export function usable(key, v) {
  const row = BY_KEY.get(key);
  return row && v !== undefined && row.check(v) ? v : undefined;
}

export const dayShiftOf = (v) => usable('dayStart', v);

const copy = (v) => (v && typeof v === 'object' ? JSON.parse(JSON.stringify(v)) : v);

// The pill's document when the file holds nothing; `today` is stamped on the tally.
export function pillDefaults(today) {
  const out = {};
  for (const row of SETTINGS) {
    if (row.pill === undefined) continue;
    out[row.key] = row.pill === TODAY ? { date: today, breaks: 0, longest: 0 } : copy(row.pill);
  }
  return out;
}

// The keys a page's writes may change, in table order.
export const keysChangedBy = (page) => SETTINGS.filter((row) => row.owner === page || row.owner === 'both')
  .map((row) => row.key);

// The 32 keys the dashboard owns, in table order.
export const DASH_KEYS = keysChangedBy('dash');

// The dashboard's in-memory values before the first hydrate (`persist` has none until then).
export function dashDefaults() {
  const out = {};
  for (const row of SETTINGS) if (row.dash !== undefined && row.key !== 'persist') out[row.key] = copy(row.dash);
  return out;
}

export const pillCopyRules = () => SETTINGS.filter((row) => row.pillCopy).map((row) => [row.key, row.pillCopy]);

const isSet = (v) => v !== undefined && v !== null && v !== false && v !== 0 && v !== '';

const TAKE = {
  set: (v, d) => (isSet(v) ? v : d),
  present: (v, d) => (v !== undefined && v !== null ? v : d),
  true: (v) => v !== false,
  flag: (v) => isSet(v),
  shift: (v, d) => (v === undefined ? d : v),
  merge: (v, d) => ({ ...copy(d), ...(isObject(v) ? v : {}) }),
  object: (v) => (isObject(v) ? v : {}),
};

// The dashboard's copy of its keys from a loaded document, each through its own rule.
export function dashFromFile(file) {
  const c = isObject(file) ? file : {};
  const out = {};
  for (const row of SETTINGS) {
    if (!row.dashTake) continue;
    out[row.key] = TAKE[row.dashTake](usable(row.key, c[row.key]), row.dash);
  }
  return out;
}

// Legacy break sensitivity in minutes.
export const SENS_MIN = new Map([['Low', 4], ['Med', 2], ['High', 1]]);

// The pill engine's mirror of the document into its state S.
export function mirrorInto(S, cfg) {
  const c = isObject(cfg) ? cfg : {};
  const at = (key) => usable(key, c[key]);
  for (const row of SETTINGS) {
    const v = at(row.key);
    switch (row.engine) {
      case 'missing': S[row.key] = isSet(v) ? v : row.pill; break;
      case 'bool': S[row.key] = Boolean(v); break;
      case 'present': S[row.key] = v ?? row.pill; break;
      case 'merge': if (isObject(v)) S[row.key] = { ...S[row.key], ...v }; break;
      case 'brkSec': S.brkSec = v ?? (SENS_MIN.get(at('sens')) || (isSet(at('brk')) ? at('brk') : 2)) * 60; break;
      default: break;
    }
  }
}

// The engine's fields, at their defaults, before the document is read.
export function engineDefaults() {
  const out = {};
  for (const row of SETTINGS) if (row.engine) out[row.key] = copy(row.pill);
  return out;
}
