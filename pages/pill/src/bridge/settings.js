// The settings document: the pill's defaults, the load-time merge, and the rules by which the pill
// takes the dashboard's keys from the file.
import { isObj } from './util.js';

export const DEFAULT_DAY_START = 4;

export const LIFE_DEFAULTS = Object.freeze({
  breaks: 0,
  cleanSessions: 0,
  nagSessions: 0,
  offScreenSec: 0,
  longBreakSec: 0,
  longestBreakSec: 0,
  longestSitSec: 0,
  screenSec: 0,
  daysActive: 0,
  currentStreak: 0,
  bestStreak: 0,
  firstDay: null,
  lastActiveDay: null,
});

// The pill's defaults; `today` is the day key stamped on the default tally.
export function makeDefaults(today) {
  return {
    pos: null,
    view: 2,
    theme: 'dark',
    warn: 12,
    nag: 30,
    warning: 60,
    critical: 120,
    insane: 240,
    brk: 2,
    dayStart: DEFAULT_DAY_START,
    brkSec: 120,
    sens: 'Med',
    aot: true,
    sound: false,
    paused: false,
    persist: true,
    catOverride: {},
    hideApps: {},
    noTrack: {},
    pauseMeeting: false,
    pauseRelax: false,
    gameHard: false,
    activeHours: false,
    activeFrom: 9,
    activeTo: 18,
    ring: false,
    breakCountdown: false,
    hotkeys: false,
    show: { breaks: true, longest: true, since: true },
    tasks: [],
    stats: { date: today, breaks: 0, longest: 0 },
    life: { ...LIFE_DEFAULTS },
  };
}

// Objects rebuilt field by field at load, so a field missing in the file takes its default.
const NESTED = ['show', 'stats', 'life'];
const LEGACY = ['mini', 'sync'];

// Merges what load_config answered over the defaults. `defaults` is the document built when the
// bridge script loaded; `dayKeyOf(dayStart)` gives today's key for a day shift.
// Answers { cfg, dayStart }.
export function hydrate(loaded, defaults, dayKeyOf) {
  const cfg = JSON.parse(JSON.stringify(defaults)); // plain JSON data
  const src = isObj(loaded) ? loaded : {};
  const dayStart = typeof src.dayStart === 'number' ? src.dayStart : DEFAULT_DAY_START;
  for (const [k, v] of Object.entries(src)) cfg[k] = v;
  for (const k of NESTED) {
    cfg[k] = { ...defaults[k], ...(isObj(src[k]) ? src[k] : {}) };
  }
  const today = dayKeyOf(dayStart);
  if (cfg.stats.date !== today) cfg.stats = { date: today, breaks: 0, longest: 0 };
  for (const k of LEGACY) delete cfg[k];
  return { cfg, dayStart };
}

// How each key the dashboard may have changed is taken from the file into the pill's memory.
//   value:  copied when the file holds it with a value other than null
//   object: copied whole when the file holds an object there
//   merge:  the file's fields merged over the object in memory
//   effect: copied when not null and different from memory; the change is reported to the caller
//   shift:  copied only when it is a number; reported to the caller
const COPY_RULES = [
  ['theme', 'value'], ['warn', 'value'], ['nag', 'value'], ['warning', 'value'],
  ['critical', 'value'], ['insane', 'value'], ['brk', 'value'], ['brkSec', 'value'],
  ['sens', 'value'], ['sound', 'value'], ['paused', 'value'],
  ['aot', 'effect'],
  ['show', 'merge'],
  ['goal', 'value'], ['goalMax', 'value'], ['dayFmt', 'value'], ['updateCheckHours', 'value'],
  ['updateAutoCheck', 'value'],
  ['notif', 'object'], ['track', 'object'], ['catOverride', 'object'], ['hideApps', 'object'],
  ['noTrack', 'object'],
  ['pauseMeeting', 'value'], ['pauseRelax', 'value'], ['gameHard', 'value'],
  ['activeHours', 'value'], ['activeFrom', 'value'], ['activeTo', 'value'], ['ring', 'value'],
  ['breakCountdown', 'value'], ['openDash', 'value'],
  ['hotkeys', 'effect'],
  ['persist', 'effect'],
  ['dayStart', 'shift'],
];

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
      case 'merge':
        if (isObj(v)) cfg[key] = { ...(isObj(cfg[key]) ? cfg[key] : {}), ...v };
        break;
      case 'effect':
        if (v !== null && v !== undefined && v !== cfg[key]) {
          cfg[key] = v;
          changed[key] = v;
        }
        break;
      case 'shift':
        if (typeof v === 'number') {
          cfg[key] = v;
          changed[key] = v;
        }
        break;
    }
  }
  return changed;
}
