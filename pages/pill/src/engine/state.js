// The pill page's state object `S`: the engine's fields, then the face's.
import { makeDefaults } from '../bridge/settings.js';

// The settings the engine mirrors start from the settings document's own defaults.
const SETTING_FIELDS = ['theme', 'warn', 'nag', 'warning', 'critical', 'insane', 'brk', 'brkSec', 'sens', 'sound',
  'paused', 'pauseMeeting', 'pauseRelax', 'gameHard', 'activeHours', 'activeFrom', 'activeTo', 'ring',
  'breakCountdown', 'show', 'view'];

function settingsFields() {
  const d = makeDefaults('');
  return Object.fromEntries(SETTING_FIELDS.map((k) => [k, JSON.parse(JSON.stringify(d[k]))]));
}

export function createState() {
  return {
    t: 0,
    onBreak: false,
    restElapsed: 0,
    awayPeak: 0,
    hadBreak: false,
    breaks: 0,
    longest: 0,
    curIdle: 0,
    curApp: '',
    ctx: { meeting: false, relax: false, game: false, off: false, suppress: false },
    ...settingsFields(),
    // the face's
    hmenuOpen: false,
    tasksOpen: false,
    taskAdding: false,
    tasks: [],
    update: null,
    updating: false,
  };
}
