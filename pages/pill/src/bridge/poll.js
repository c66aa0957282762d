// The one-second activity poll: counts lifetime screen time and per-application usage, rolls the
// day's tally, decides when the two documents are saved and hands the engine its tick.
import { atMachine } from '../../../shared/constants.js';
import { dayKeyAt } from '../../../shared/daykey.js';
import { countSecond, hasIcon, isTracked, storeIcon } from './usage.js';
import { isObject as isObj, num } from '../../../shared/values.js';

// Counted seconds between two periodic saves of each document.
export const SAVE_EVERY = 30;

// A second counts as screen time while the user is at the machine and tracking is not paused.
export const countsScreenTime = (idle, paused) => atMachine(idle) && paused !== true;

// `b` is the bridge's state and writers: { cfg, usage, tally, loaded, dayStart, today, tick,
// screenDirty, usageDirty, invoke, now, saveCfg, saveUsage }.
export function createPoll(b) {
  const iconAsks = new Set(); // names whose icon is being fetched, so a slow answer is asked once

  async function accountApp(app) {
    if (!isTracked(app, b.cfg.noTrack)) return;
    const nowMs = b.now();
    const day = dayKeyAt(nowMs, b.dayStart);
    const newDay = countSecond(b.usage, app, day, new Date(nowMs).getHours());
    if (!hasIcon(b.usage, app) && !iconAsks.has(app)) {
      iconAsks.add(app);
      let icon = '';
      let whose = app;
      try {
        const got = await b.invoke('get_app_icon');
        if (isObj(got)) {
          whose = got.exe;
          if (typeof got.icon === 'string') icon = got.icon;
        }
      } catch {
        // no icon: stored as "", so it is not asked for again
      }
      iconAsks.delete(app);
      // The program in front may have changed since it was named: another program's icon is not
      // stored under this name, which is asked for again on a later second.
      if (whose === app) {
        storeIcon(b.usage, app, icon);
        b.usageDirty = SAVE_EVERY;
      }
    }
    if (!newDay) b.usageDirty += 1;
    if (newDay || b.usageDirty >= SAVE_EVERY) {
      b.usageDirty = 0;
      b.tally.rollup(day);
      b.saveUsage();
    }
  }

  // The idle seconds; a failed or unusable answer counts as 0, so the second counts as active.
  async function idleSecs() {
    try {
      const idle = await b.invoke('get_idle_secs');
      if (typeof idle === 'number' && Number.isFinite(idle)) return idle;
    } catch {
      // counts as active
    }
    return 0;
  }

  async function pollLoop() {
    if (!b.loaded) return;
    const day = b.today();
    b.tally.roll(day);
    const idle = await idleSecs();
    let app = '';
    if (countsScreenTime(idle, b.cfg.paused)) {
      try {
        b.cfg.life.screenSec = num(b.cfg.life.screenSec) + 1;
        b.screenDirty += 1;
        if (b.screenDirty >= SAVE_EVERY) {
          b.screenDirty = 0;
          b.saveCfg();
        }
        // Asked only for a counted second; a failure here leaves the second counted, without usage.
        const front = await b.invoke('get_active_app');
        app = typeof front === 'string' ? front : '';
        await accountApp(app);
      } catch {
        // what was counted before the failure stays counted
      }
    }
    if (b.tick) {
      try {
        b.tick({ idle, app, day, tally: b.tally.counts() });
      } catch {
        // a failing step of the engine never stops the poll
      }
    }
  }

  return { pollLoop };
}
