// The pill page's state object `S`: the engine's fields, then the face's.
import { engineDefaults } from '../../../shared/config-keys.js';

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
    day: '', // the logical day the tally belongs to
    ...engineDefaults(),
    view: 2,
    // the face's
    hmenuOpen: false,
    tasksOpen: false,
    taskAdding: false,
    tasks: [],
    update: null,
    updating: false,
  };
}
