// What the timer, the sprout and the ring show for one state of the engine. No DOM here.

import { ACTIVE_GRACE } from '../../../shared/constants.js';
import { clamp01 } from '../../../shared/values.js';
import { breakThreshold } from '../engine/ladder.js';

// The countdown runs from ACTIVE_GRACE idle seconds towards the break threshold.

export function isCountingDown(S) {
  const b = breakThreshold(S);
  return Boolean(S.breakCountdown) && !S.onBreak && S.curIdle >= ACTIVE_GRACE && S.curIdle < b;
}

// stage: the ladder's stage name; progress: percent towards `nag` (the engine's pct()).
export function timerView(S, stage, progress, clockText) {
  const b = breakThreshold(S);
  if (isCountingDown(S)) {
    return {
      timerClass: 'timer tmicro fresh counting',
      text: clockText(b - S.curIdle),
      sprout: '🌿',
      fraction: clamp01(1 - S.curIdle / b),
      ringClass: 'pp-fg fresh',
    };
  }
  const p = S.onBreak ? 100 : progress;
  return {
    timerClass: `timer tmicro ${stage}`,
    text: clockText(S.onBreak ? S.restElapsed : S.t),
    sprout: '🌱',
    fraction: S.onBreak ? 1 : clamp01(p / 100),
    ringClass: `pp-fg ${stage}`,
  };
}

// The theme item names the theme a click switches to.
export function themeItem(theme) {
  return theme === 'light' ? { icon: '☾', label: 'Dark Mode' } : { icon: '☀', label: 'Light Mode' };
}
