// The pill's endless pulses: the timer's at the stages that nag and the update chip's dot, each
// drawn from the keyframes its CSS animation had as a few even values of its range, repainted as
// the curve crosses from one to the next, and none while the window is hidden (no one sees them,
// and the page's timers run on when it is).
import {
  SHARE_REPAINT_MS, createLevelPulse, repaintGroup, restStyle, writeStyle,
} from '../../../shared/pulse.js';

const PULSE = { opacity: [1, 0.5] };
const PULSE_HARD = { opacity: [1, 0.5], scale: [1, 1.06] };

// Timer class -> its pulse.
export const TIMER_PULSES = {
  nag: { keyframes: PULSE, periodMs: 1700 },
  warning: { keyframes: PULSE, periodMs: 1100 },
  critical: { keyframes: PULSE_HARD, periodMs: 700 },
  insane: { keyframes: PULSE_HARD, periodMs: 400 },
};

// The dot's halo breathes out and fades; at rest it is the stylesheet's own shadow.
export const UPDATE_DOT = { keyframes: { spread: [3, 5], alpha: [0.2, 0.07] }, periodMs: 2200 };

// The stage class of a timer class list that pulses, or null.
export function pulseOf(timerClass) {
  return timerClass.split(' ').find((name) => Object.hasOwn(TIMER_PULSES, name)) ?? null;
}

// Each step writes only the properties whose text changed; at rest the stylesheet's values apply.
const paintTimer = (el) => ({ opacity, scale }) => {
  writeStyle(el, 'opacity', opacity.toFixed(3));
  if (scale !== undefined) writeStyle(el, 'transform', `scale(${scale.toFixed(4)})`);
};
const paintDot = (el) => ({ spread, alpha }) => {
  writeStyle(el, 'box-shadow', `0 0 0 ${spread.toFixed(2)}px rgba(198,203,212,${alpha.toFixed(3)})`);
};

/**
 * doc: the page's document (its `hidden` and visibilitychange); timer, dot: the two elements;
 * timers and now: as createLevelPulse takes them.
 */
export function createPulses({ doc, timer, dot, timers, now }) {
  const wanted = { stage: null, dot: false };
  let timerPulse = null;
  let timerStage = null;
  let waiting = null; // a paint that waits for the next pulse change
  const flush = () => {
    const paint = waiting;
    waiting = null;
    paint?.();
  };
  const withFlush = (paint) => (values) => {
    paint(values);
    flush();
  };
  // The timer's pulse and the dot's, both shown, change together where their changes come close.
  const group = repaintGroup();
  const dotPulse = createLevelPulse({ ...UPDATE_DOT, frame: withFlush(paintDot(dot)), timers, now, group });

  function sync() {
    const visible = !doc.hidden;
    if (timerStage !== wanted.stage) {
      timerPulse?.stop();
      restStyle(timer, 'opacity', 'transform');
      timerStage = wanted.stage;
      timerPulse = timerStage && createLevelPulse({
        ...TIMER_PULSES[timerStage], frame: withFlush(paintTimer(timer)), timers, now, group,
      });
    }
    if (timerPulse && visible) timerPulse.start();
    else timerPulse?.stop();
    if (wanted.dot && visible) {
      dotPulse.start();
    } else if (dotPulse.running) {
      dotPulse.stop();
      restStyle(dot, 'box-shadow');
    }
    if (!timerPulse?.running && !dotPulse.running) flush();
  }
  doc.addEventListener('visibilitychange', sync);

  return {
    // The timer's class list and whether the update chip shows; cheap when nothing changed.
    show(timerClass, dotShown) {
      wanted.stage = pulseOf(timerClass);
      wanted.dot = dotShown;
      sync();
    },
    // Runs paint now, or with the next pulse change when one comes within SHARE_REPAINT_MS (a
    // second shown that much late is not seen); a later paint replaces one still waiting.
    paintWithPulse(paint) {
      const soonest = Math.min(...[timerPulse, dotPulse].filter((p) => p?.running).map((p) => p.nextChangeIn()));
      if (soonest <= SHARE_REPAINT_MS) {
        waiting = paint;
      } else {
        waiting = null;
        paint();
      }
    },
  };
}
