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

// Rules by which the pill takes a dashboard key from the file on config-changed (`pillCopy`):
//   value:  when the file holds it with a value other than null
//   object: copied whole when the file holds an object there
//   overMemory: the file's fields merged over the object in memory
//   effect: when not null and different from memory; the change is acted on
//   shift:  only when it is a usable day shift; acted on
// Rules by which the dashboard takes a key from the file (`dashTake`; "set": present and not null,
// false, 0 or ""): set, present (not null; 0 kept), true (true unless false), flag (true exactly
// when set), shift (a usable day shift), overDefaults (the file's fields over the defaults), object
// (an object, else {})
// Rules by which the pill engine applies a key to its state (`engine`; "missing": absent, null, 0,
// false, ""): missing (the default when missing), bool (taken as a bool), present (the default when
// null), overState (the file's fields over the state's), brkSec (its own fallback chain)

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

// One row a key: `check` its kind and range; `pill` and `dash` each page's default (absent: not that
// page's key); `owner`; `pillCopy`, `dashTake` and `engine` the rules above; `slider` the Settings
// tab's slider for it: its box, range, step and the kind of its label.
const ROWS = [
  { key: 'pos', check: position, pill: null, owner: 'pill' },
  { key: 'view', check: int(0, 2), pill: 2, owner: 'pill' },
  { key: 'theme', check: oneOf('light', 'dark'), pill: 'dark', dash: 'light', owner: 'both', pillCopy: 'value', dashTake: 'set', engine: 'missing' },
  { key: 'warn', check: positive, pill: 12, dash: 12, owner: 'both', pillCopy: 'value', dashTake: 'set', engine: 'missing',
    slider: { box: 'warnOpts', min: 5, max: 60, step: 1, label: 'minutes' } },
  { key: 'nag', check: positive, pill: 30, dash: 30, owner: 'both', pillCopy: 'value', dashTake: 'set', engine: 'missing',
    slider: { box: 'nagOpts', min: 10, max: 120, step: 1, label: 'hm' } },
  { key: 'warning', check: positive, pill: 60, dash: 60, owner: 'dash', pillCopy: 'value', dashTake: 'set', engine: 'missing',
    slider: { box: 'warningOpts', min: 15, max: 180, step: 5, label: 'hm' } },
  { key: 'critical', check: positive, pill: 120, dash: 120, owner: 'dash', pillCopy: 'value', dashTake: 'set', engine: 'missing',
    slider: { box: 'critOpts', min: 20, max: 240, step: 5, label: 'hm' } },
  { key: 'insane', check: positive, pill: 240, dash: 240, owner: 'dash', pillCopy: 'value', dashTake: 'set', engine: 'missing',
    slider: { box: 'insaneOpts', min: 30, max: 360, step: 5, label: 'hm' } },
  { key: 'brk', check: positive, pill: 2, owner: 'pill', pillCopy: 'value', engine: 'missing' },
  { key: 'dayStart', check: int(0, 23), pill: 4, dash: 4, owner: 'dash', pillCopy: 'shift', dashTake: 'shift',
    slider: { box: 'dayStartOpts', min: 0, max: 8, step: 1, label: 'dayStart' } },
  { key: 'brkSec', check: seconds, pill: 120, dash: 120, owner: 'dash', pillCopy: 'value', dashTake: 'present', engine: 'brkSec',
    slider: { box: 'brkOpts', min: 15, max: 300, step: 15, label: 'seconds' } },
  { key: 'sens', check: oneOf('Low', 'Med', 'High'), pill: 'Med', owner: 'pill', pillCopy: 'value', engine: 'missing' },
  { key: 'aot', check: bool, pill: true, dash: true, owner: 'dash', pillCopy: 'effect', dashTake: 'true' },
  { key: 'sound', check: bool, pill: false, dash: false, owner: 'dash', pillCopy: 'value', dashTake: 'flag', engine: 'bool' },
  { key: 'paused', check: bool, pill: false, dash: false, owner: 'dash', pillCopy: 'value', dashTake: 'flag', engine: 'bool' },
  { key: 'persist', check: bool, pill: true, dash: true, owner: 'both', pillCopy: 'effect', dashTake: 'true' },
  { key: 'catOverride', check: object, pill: {}, dash: {}, owner: 'dash', pillCopy: 'object', dashTake: 'object' },
  { key: 'hideApps', check: object, pill: {}, dash: {}, owner: 'dash', pillCopy: 'object', dashTake: 'object' },
  { key: 'noTrack', check: object, pill: {}, dash: {}, owner: 'dash', pillCopy: 'object', dashTake: 'object' },
  { key: 'pauseMeeting', check: bool, pill: false, dash: false, owner: 'dash', pillCopy: 'value', dashTake: 'flag', engine: 'bool' },
  { key: 'pauseRelax', check: bool, pill: false, dash: false, owner: 'dash', pillCopy: 'value', dashTake: 'flag', engine: 'bool' },
  { key: 'gameHard', check: bool, pill: false, dash: false, owner: 'dash', pillCopy: 'value', dashTake: 'flag', engine: 'bool' },
  { key: 'activeHours', check: bool, pill: false, dash: false, owner: 'dash', pillCopy: 'value', dashTake: 'flag', engine: 'bool' },
  { key: 'activeFrom', check: int(0, 23), pill: 9, dash: 9, owner: 'dash', pillCopy: 'value', dashTake: 'present', engine: 'present',
    slider: { box: 'activeFromOpts', min: 0, max: 23, step: 1, label: 'hour' } },
  { key: 'activeTo', check: int(0, 23), pill: 18, dash: 18, owner: 'dash', pillCopy: 'value', dashTake: 'present', engine: 'present',
    slider: { box: 'activeToOpts', min: 0, max: 23, step: 1, label: 'hour' } },
  { key: 'ring', check: bool, pill: false, dash: false, owner: 'dash', pillCopy: 'value', dashTake: 'flag', engine: 'bool' },
  { key: 'breakCountdown', check: bool, pill: false, dash: false, owner: 'dash', pillCopy: 'value', dashTake: 'flag', engine: 'bool' },
  { key: 'hotkeys', check: bool, pill: false, dash: false, owner: 'dash', pillCopy: 'effect', dashTake: 'flag' },
  { key: 'show', check: object, pill: { breaks: true, longest: true, since: true }, owner: 'pill', pillCopy: 'overMemory', engine: 'overState' },
  { key: 'tasks', check: list, pill: [], owner: 'pill' },
  { key: 'stats', check: object, pill: TODAY, owner: 'pill' },
  { key: 'life', check: object, pill: LIFE_DEFAULTS, owner: 'pill' },
  { key: 'goal', check: positive, dash: 3, owner: 'dash', pillCopy: 'value', dashTake: 'set',
    slider: { box: 'goalOpts', min: 1, max: 8, step: 1, label: 'count' } },
  { key: 'goalMax', check: positive, dash: 420, owner: 'dash', pillCopy: 'value', dashTake: 'set',
    slider: { box: 'goalMaxOpts', min: 120, max: 720, step: 30, label: 'hours' } },
  { key: 'notif', check: object, dash: NOTIF, owner: 'dash', pillCopy: 'object', dashTake: 'overDefaults' },
  { key: 'track', check: object, dash: { idle: true }, owner: 'dash', pillCopy: 'object', dashTake: 'overDefaults' },
  { key: 'dayFmt', check: oneOf('letter', 'relative', 'date', 'weekday', 'hybrid'), dash: 'letter', owner: 'dash', pillCopy: 'value', dashTake: 'set' },
  { key: 'openDash', check: bool, dash: true, owner: 'dash', pillCopy: 'value', dashTake: 'true' },
  { key: 'updateCheckHours', check: positive, dash: 12, owner: 'dash', pillCopy: 'value', dashTake: 'set',
    slider: { box: 'upintOpts', min: 1, max: 72, step: 1, label: 'wholeHours' } },
  { key: 'updateAutoCheck', check: bool, dash: true, owner: 'dash', pillCopy: 'value', dashTake: 'true' },
];

export const SETTINGS = ROWS.map((row) => Object.freeze({ ...row }));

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
  overDefaults: (v, d) => ({ ...copy(d), ...(isObject(v) ? v : {}) }),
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

// A rule name no reader knows would leave its key silently unread: the table is checked at load.
const RULES = {
  pillCopy: ['value', 'object', 'overMemory', 'effect', 'shift'],
  dashTake: Object.keys(TAKE),
  engine: ['missing', 'bool', 'present', 'overState', 'brkSec'],
};
for (const row of SETTINGS) {
  for (const [field, names] of Object.entries(RULES)) {
    if (row[field] !== undefined && !names.includes(row[field])) throw new Error(`settings table: ${row.key} has no ${field} rule "${row[field]}"`);
  }
  if (BY_KEY.get(row.key) !== row) throw new Error(`settings table: ${row.key} twice`);
}

// The Settings tab's sliders, in table order.
export const SLIDERS = SETTINGS.filter((row) => row.slider).map((row) => Object.freeze({ key: row.key, ...row.slider }));

// Legacy break sensitivity in minutes.
export const SENS_MIN = new Map([['Low', 4], ['Med', 2], ['High', 1]]);

// The pill engine's copy of the document into its state S, each key by its `engine` rule; a value
// of the wrong kind or out of range counts as missing.
export function applySettings(S, cfg) {
  const c = isObject(cfg) ? cfg : {};
  const at = (key) => usable(key, c[key]);
  for (const row of SETTINGS) {
    const v = at(row.key);
    switch (row.engine) {
      case 'missing': S[row.key] = isSet(v) ? v : row.pill; break;
      case 'bool': S[row.key] = Boolean(v); break;
      case 'present': S[row.key] = v ?? row.pill; break;
      case 'overState': if (isObject(v)) S[row.key] = { ...S[row.key], ...v }; break;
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
