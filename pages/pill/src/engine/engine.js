// The pill engine: turns the poll's ticks into the sit, breaks, the stage and the chime, shows
// today's tally as the bridge keeps it (each tick carries it) and tells the dashboard its live state.
import { STAGE_LVL } from './constants.js';
import { atMachine } from '../../../shared/constants.js';
import { applySettings as applyTo } from '../../../shared/config-keys.js';
import { breakThreshold, computeCtx as ctxOf, pct as pctOf, stageOf as stageFor } from './ladder.js';
import { playChime } from './chime.js';
import { createState } from './state.js';

// The sit grows while the user is at the machine, except in front of a relax application.
export const sitGrows = (idle, ctx) => atMachine(idle) && !ctx.relax;

// `fs` is window.fs; `render` redraws the face; `AudioCtor` makes the chime's audio context;
// `hourNow()` is the local clock hour.
export function createEngine({
  fs,
  render = () => {},
  AudioCtor = globalThis.AudioContext,
  hourNow = () => new Date().getHours(),
}) {
  const S = createState();
  let prevStage = 'fresh';
  let audio = null; // created on the first chime and reused

  const draw = () => {
    try {
      render();
    } catch {
      // a failing redraw never stops the timer
    }
  };

  const computeCtx = (app) => ctxOf(S, app, hourNow());
  const stageOf = () => stageFor(S);
  const pct = () => pctOf(S);

  // The settings document into the state, then a redraw.
  function applySettings(cfg) {
    applyTo(S, cfg);
    draw();
  }

  function pushHud() {
    fs.pushHud({ elapsed: S.t, breaks: S.breaks, longest: S.longest, hadBreak: S.hadBreak, paused: S.paused });
  }

  // The tally's counts as the bridge answered them; an absent answer leaves the shown ones.
  function showTally(counts) {
    if (!counts) return;
    if (typeof counts.breaks === 'number') S.breaks = counts.breaks;
    if (typeof counts.longest === 'number') S.longest = counts.longest;
  }

  // The settings write-back of the pill's own menu.
  function saveCfg() {
    return fs.saveConfig({ view: S.view, theme: S.theme, warn: S.warn, nag: S.nag, brk: S.brk, show: S.show });
  }

  function alertBeep(lvl) {
    try {
      if (!audio) audio = new AudioCtor();
      if (audio.state === 'suspended' && typeof audio.resume === 'function') {
        Promise.resolve(audio.resume()).catch(() => {});
      }
      playChime(audio, lvl);
    } catch {
      // best effort: no audio output, no chime
    }
  }

  // Ends the current sit as a break of `len` seconds (none for a stand-up).
  function registerBreak(len) {
    const sit = S.t;
    const reachedNag = sit >= S.nag * 60;
    S.t = 0;
    S.hadBreak = true;
    const breakSec = typeof len === 'number' && Number.isFinite(len) ? Math.round(len) : 0;
    showTally(fs.recordBreak({ sitSec: sit, breakSec, reachedNag }));
  }

  function onTick({ idle, app, day, tally }) {
    // The tally rolls over to another logical day in the bridge; the sit running across goes on.
    showTally(tally);
    if (day) S.day = day;
    S.curIdle = idle;
    S.curApp = app || '';
    S.ctx = computeCtx(S.curApp);
    if (S.paused) {
      pushHud();
      draw();
      return;
    }
    if (idle >= breakThreshold(S)) {
      S.onBreak = true;
      S.restElapsed = idle;
      S.awayPeak = Math.max(S.awayPeak, idle);
      draw();
      pushHud();
      return;
    }
    if (S.onBreak) {
      registerBreak(S.awayPeak || idle);
      S.awayPeak = 0;
      S.onBreak = false;
    }
    if (sitGrows(idle, S.ctx)) S.t += 1;
    const stage = stageOf();
    const lvl = STAGE_LVL[stage] ?? 0;
    if (S.sound && !S.ctx.suppress && lvl > (STAGE_LVL[prevStage] ?? 0) && lvl >= 2) alertBeep(lvl);
    prevStage = stage;
    draw();
    pushHud();
  }

  function standUp() {
    registerBreak();
    draw();
    pushHud();
  }

  function resetStats() {
    S.t = 0;
    S.hadBreak = false;
    showTally(fs.resetTally());
    draw();
    pushHud();
  }

  return {
    S, fs, applySettings, computeCtx, stageOf, pct, onTick, registerBreak, alertBeep, pushHud,
    showTally, saveCfg, standUp, resetStats,
  };
}
