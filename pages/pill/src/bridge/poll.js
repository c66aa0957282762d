// The one-second activity poll: counts lifetime screen time and per-application usage, and decides
// when the two documents are saved. The quit flush lives here too, since it shares the counters.
import { ACTIVE_GRACE } from '../../../shared/constants.js';
import { dayKeyAt } from '../../../shared/daykey.js';
import { countSecond, hasIcon, isTracked, storeIcon, tallyFor, writeRollup } from './usage.js';
import { isObject as isObj, num } from '../../../shared/values.js';

// Counted seconds between two periodic saves of each document.
export const SAVE_EVERY = 30;

// `b` is the bridge's state and writers: { cfg, usage, loaded, dayStart, tick, screenDirty,
// usageDirty, invoke, now, saveCfg, saveUsage }.
export function createPoll(b) {
  const iconAsks = new Set(); // names whose icon is being fetched, so a slow answer is asked once

  function today() {
    return dayKeyAt(b.now(), b.dayStart);
  }

  async function accountApp(app) {
    if (!isTracked(app, b.cfg.noTrack)) return;
    const nowMs = b.now();
    const day = dayKeyAt(nowMs, b.dayStart);
    const newDay = countSecond(b.usage, app, day, new Date(nowMs).getHours());
    if (!hasIcon(b.usage, app) && !iconAsks.has(app)) {
      iconAsks.add(app);
      let icon = '';
      try {
        const got = await b.invoke('get_app_icon');
        if (isObj(got) && typeof got.icon === 'string' && got.icon !== '') icon = got.icon;
      } catch {
        // no icon: stored as "", so it is not asked for again
      }
      iconAsks.delete(app);
      storeIcon(b.usage, app, icon);
      b.usageDirty = SAVE_EVERY;
    }
    if (!newDay) b.usageDirty += 1;
    if (newDay || b.usageDirty >= SAVE_EVERY) {
      b.usageDirty = 0;
      writeRollup(b.usage, day, b.cfg.stats);
      b.saveUsage();
    }
  }

  // The idle time and, only while the second counts, the program in front: one native call.
  async function probe(counting) {
    try {
      const answer = await b.invoke('poll_activity', { grace: counting ? ACTIVE_GRACE : 0 });
      if (isObj(answer)) {
        const idle = typeof answer.idle === 'number' && Number.isFinite(answer.idle) ? answer.idle : 0;
        return { idle, app: typeof answer.app === 'string' ? answer.app : '' };
      }
    } catch {
      // counts as active, with no application known
    }
    return { idle: 0, app: '' };
  }

  // Another logical day counts a tally of its own: a day never seen starts from zero, a day that
  // already has a rollup counts on from it. The day left keeps its last counts in its rollup.
  function rollTally(day) {
    const left = b.cfg.stats;
    if (isObj(left) && left.date === day) return;
    if (isObj(left) && typeof left.date === 'string' && isObj(b.usage[left.date])) {
      writeRollup(b.usage, left.date, left);
    }
    b.cfg.stats = tallyFor(b.usage, day);
  }

  async function pollLoop() {
    if (!b.loaded) return;
    const day = today();
    rollTally(day);
    const counting = b.cfg.paused !== true;
    const { idle, app: front } = await probe(counting);
    let app = '';
    if (idle < ACTIVE_GRACE && counting) {
      try {
        b.cfg.life.screenSec = num(b.cfg.life.screenSec) + 1;
        b.screenDirty += 1;
        if (b.screenDirty >= SAVE_EVERY) {
          b.screenDirty = 0;
          b.saveCfg();
        }
        app = front;
        await accountApp(app);
      } catch {
        // what was counted before the failure stays counted
      }
    }
    if (b.tick) {
      try {
        b.tick({ idle, app, day, tally: { breaks: b.cfg.stats.breaks, longest: b.cfg.stats.longest } });
      } catch {
        // a failing step of the engine never stops the poll
      }
    }
  }

  // The periodic settings write.
  function flushSettings() {
    if (b.loaded && b.cfg.paused !== true) b.saveCfg();
  }

  // On Quit: today's rollup, then both documents, then the exit.
  async function flushNow() {
    if (b.loaded) {
      try {
        const day = today();
        rollTally(day);
        if (isObj(b.usage[day])) writeRollup(b.usage, day, b.cfg.stats);
        b.screenDirty = 0;
        b.usageDirty = 0;
        await b.saveCfg();
        await b.saveUsage();
      } catch {
        // the exit goes ahead whatever was saved
      }
    }
    try {
      await b.invoke('quit_app');
    } catch {
      // the native side ends the process anyway
    }
  }

  return { pollLoop, flushSettings, flushNow, today };
}
