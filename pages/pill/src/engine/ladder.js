// Pure reading of the state: context of the application in front, the stage, the progress.
import { GAME_APPS, GAME_FACTOR, MEET_APPS, RELAX_APPS } from './constants.js';
import { DEFAULT_BREAK_SEC } from '../../../shared/constants.js';

// `hour` is the local clock hour 0 to 23.
export function computeCtx(S, app, hour) {
  const a = typeof app === 'string' ? app.toLowerCase() : '';
  const listed = (list) => a !== '' && list.has(a);
  const meeting = Boolean(S.pauseMeeting) && listed(MEET_APPS);
  const relax = Boolean(S.pauseRelax) && listed(RELAX_APPS);
  const game = Boolean(S.gameHard) && listed(GAME_APPS);
  let off = false;
  if (S.activeHours) {
    const from = S.activeFrom;
    const to = S.activeTo;
    // a window across midnight when it starts later than it ends
    const inside = from <= to ? from <= hour && hour < to : hour >= from || hour < to;
    off = !inside;
  }
  return { meeting, relax, game, off, suppress: meeting || off };
}

const gameFactor = (S) => (S.ctx && S.ctx.game ? GAME_FACTOR : 1);

export function stageOf(S) {
  if (S.onBreak) return 'rest';
  if (S.ctx && S.ctx.suppress) return 'fresh';
  const m = S.t / 60 / gameFactor(S);
  if (m < S.warn) return 'fresh';
  if (m < S.nag) return 'warn';
  if (m < S.warning) return 'nag';
  if (m < S.critical) return 'warning';
  if (m < S.insane) return 'critical';
  return 'insane';
}

// Progress towards `nag`, in percent.
export function pct(S) {
  const p = (S.t / gameFactor(S) / (S.nag * 60)) * 100;
  return Math.min(100, Math.max(4, Number.isFinite(p) ? p : 100));
}

// Idle seconds that count as a break.
export function breakThreshold(S) {
  return S.brkSec || DEFAULT_BREAK_SEC;
}
