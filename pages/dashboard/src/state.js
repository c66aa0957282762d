import { dashDefaults } from '../../shared/config-keys.js';

// The dashboard's in-memory copies: its settings keys, the usage document, the lifetime counters
// and the last live sit state. One object so every module sees the same, current values.


export const zeroHud = () => ({ elapsed: 0, breaks: 0, longest: 0, hadBreak: false });

export const state = {};

export function resetState() {
  Object.assign(state, {
    cfg: dashDefaults(),
    usage: {},
    usageDrawn: { text: null, minute: NaN, usage: null }, // the usage answer last drawn, the minute it was drawn in and its parse
    life: {},
    hud: zeroHud(),
    dayStart: 4,
    tab: 'overview',
    span: 0,
    boot: false, // launch at login, as the system reports it; never stored in the settings file
    hydrated: false,
    afterHydrate: [],
    // settings write-back bookkeeping (config-store.js)
    writes: { asked: 0, open: 0 },
    seen: {}, // dashboard key -> its value as last read from or written to the file
    expect: {}, // keys the user changed whose write has not been seen to stick yet
    verifyTries: 0,
    verifyTimer: null,
  });
}
resetState();

// What the readers and views read, as one argument: the current copies and the instant drawn for.
export function viewData(now = Date.now()) {
  return { usage: state.usage, cfg: state.cfg, hud: state.hud, life: state.life, dayStart: state.dayStart, span: state.span, now };
}
