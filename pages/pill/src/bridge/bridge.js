// The pill page's bridge: holds the settings and usage documents, runs the activity poll, does all
// saving and offers everything to the renderer script through one object (`window.fs`).
import { addDays, dayKeyAt } from '../../../shared/daykey.js';
import { foldBreak } from './fold.js';
import { createPoll } from './poll.js';
import { pillDocument } from './config-merge.js';
import { DEFAULT_DAY_START, pillDefaults } from '../../../shared/config-keys.js';
import { lostKeys, pick, PILL_KEYS, readConfig, takeDashboardKeys } from '../../../shared/config-write.js';
import { asUsage } from './usage.js';
import { createTally } from './tally.js';
import { isObject as isObj } from '../../../shared/values.js';
import { createWindowMembers } from './window.js';
import { watchDrawing } from './shape.js';
import { oneAtATime, writeWithRetry } from './writer.js';
import { attempt as call, quiet } from '../../../shared/shell-call.js';

export const POLL_MS = 1000;
export const CONFIG_FLUSH_MS = 60000;

// `shell` has the shape of window.fernShell; `now` is the clock in milliseconds.
export function createBridge({ shell, now = () => Date.now(), doc = globalThis.document }) {
  const invoke = (cmd, args = {}) => call(() => shell.invoke(cmd, args));
  const emit = (event, payload = null) => quiet(call(() => shell.emit(event, payload)));
  const listen = (event, handler) => {
    quiet(call(() => shell.listen(event, handler)));
  };

  const b = {
    cfg: null,
    usage: {},
    loaded: false, // both documents loaded; nothing is counted or written before
    dayStart: DEFAULT_DAY_START,
    screenDirty: 0,
    usageDirty: 0,
    tick: null,
    pillHome: null,
    invoke,
    now,
    applyPillVisibility: () => {},
  };
  const defaults = pillDefaults(dayKeyAt(now(), DEFAULT_DAY_START));
  let resolveReady;
  const ready = new Promise((resolve) => {
    resolveReady = resolve;
  });
  b.today = () => dayKeyAt(now(), b.dayStart);
  b.tally = createTally(b, b.today);

  // Settings writes and the re-reads for `config-changed` run one at a time, and every write first
  // takes the dashboard's keys from the file (config-write.js). Keys the pill has just changed itself
  // (theme, tasks, persist, ...) are kept out of that copy until a write carrying them has gone
  // through.
  let chain = Promise.resolve();
  const serial = (fn) => {
    const p = chain.then(fn);
    chain = p.catch(() => {});
    return p;
  };
  const localEdits = new Map(); // key -> edit number
  let editCount = 0;
  const markEdited = (keys) => {
    for (const k of keys) localEdits.set(k, ++editCount);
  };
  let written = null; // the pill's own keys as its last write stored them

  function applyChanges(changed) {
    if ('aot' in changed) quiet(invoke('set_overlay_aot', { on: Boolean(changed.aot) }));
    if ('hotkeys' in changed) quiet(invoke('enable_hotkeys', { on: Boolean(changed.hotkeys) }));
    if ('persist' in changed) b.applyPillVisibility();
    if ('dayStart' in changed) b.dayStart = changed.dayStart;
  }

  // Answers the file as read, or null when it could not be read as an object.
  async function takeFromFile() {
    const file = await readConfig(invoke);
    if (file) applyChanges(takeDashboardKeys(b.cfg, file, (k) => localEdits.has(k)));
    return file;
  }

  const writeCfg = () => {
    if (!b.cfg) return undefined;
    return writeWithRetry(async () => {
      await takeFromFile();
      const carried = [...localEdits];
      const mine = pick(b.cfg, PILL_KEYS);
      await invoke('save_config', { cfg: b.cfg });
      written = mine;
      for (const [k, n] of carried) if (localEdits.get(k) === n) localEdits.delete(k);
    });
  };
  b.saveCfg = () => serial(writeCfg).then(() => undefined);

  b.saveUsage = oneAtATime(() =>
    writeWithRetry(() => invoke('save_usage', { usage: b.usage })).then(() => undefined));

  // The periodic settings write.
  function flushSettings() {
    if (b.loaded && b.cfg.paused !== true) b.saveCfg();
  }

  // On Quit: today's rollup, then both documents, then the exit.
  async function flushNow() {
    if (b.loaded) {
      try {
        const day = b.today();
        b.tally.roll(day);
        if (isObj(b.usage[day])) b.tally.rollup(day);
        b.screenDirty = 0;
        b.usageDirty = 0;
        await b.saveCfg();
        await b.saveUsage();
      } catch {
        // the exit goes ahead whatever was saved
      }
    }
    try {
      await invoke('quit_app');
    } catch {
      // the native side ends the process anyway
    }
  }

  const broadcast = () => emit('config-changed');
  const poll = createPoll(b);
  const win = createWindowMembers(b);

  // The one read of the file for each `config-changed`: the dashboard's keys are taken (a changed
  // `persist` shows or hides the pill even before the engine listens), then the engine is told. A
  // dashboard write that read the file before the pill's last write landed has put older values of
  // the pill's own keys back: they are written again.
  let onSettings = null;
  function handleConfigChanged() {
    serial(async () => {
      const file = b.cfg ? await takeFromFile() : null;
      if (file && written && lostKeys(file, written).length) await writeCfg();
      return file;
    }).then((file) => {
      if (file && onSettings) onSettings(b.cfg);
    });
  }

  const fs = {
    async getConfig() {
      await ready;
      return b.cfg;
    },
    async saveConfig(keys) {
      await ready;
      if (isObj(keys)) {
        Object.assign(b.cfg, keys);
        markEdited(Object.keys(keys));
      }
      await b.saveCfg();
      broadcast();
      return b.cfg;
    },
    openDashboard() {
      return quiet(invoke('open_dashboard', { tab: 'overview' }));
    },
    async hidePill() {
      await ready;
      b.cfg.persist = false;
      markEdited(['persist']);
      b.applyPillVisibility();
      await b.saveCfg();
      broadcast();
    },
    onUpdateReady(cb) {
      listen('update-ready', (e) => cb(e ? e.payload : null));
    },
    async pendingUpdate() {
      try {
        const v = await invoke('pending_update');
        return typeof v === 'string' ? v : null;
      } catch {
        return null;
      }
    },
    installUpdate() {
      return quiet(invoke('install_update'));
    },
    updateMode() {
      return invoke('update_mode');
    },
    checkForUpdates() {
      return quiet(invoke('check_for_updates'));
    },
    pushHud(hud) {
      return emit('hud-state', hud);
    },
    onStandUp(cb) {
      listen('stand-up', () => cb());
    },
    onResetStats(cb) {
      listen('reset-stats', () => cb());
    },
    onConfigChanged(cb) {
      onSettings = typeof cb === 'function' ? cb : null;
    },
    async saveStats(fields) {
      await ready;
      const stats = b.tally.put(fields);
      await b.saveCfg();
      return stats;
    },
    // Reset's zero tally, saved; answers the counts to show.
    resetTally() {
      if (!b.loaded) return null;
      b.tally.reset();
      b.saveCfg();
      return b.tally.counts();
    },
    resize: win.resize,
    menuOpenFit: win.menuOpenFit,
    menuCloseFit: win.menuCloseFit,
    menuResizeFit: win.menuResizeFit,
    cursorInside: win.cursorInside,
    onTick(cb) {
      b.tick = typeof cb === 'function' ? cb : null;
    },
    // A break the engine registered: counted in the tally and folded into both documents, which
    // are saved; answers the tally's counts to show.
    recordBreak(rec) {
      if (!b.loaded) return null;
      const nowMs = now();
      const r = isObj(rec) ? rec : {};
      b.tally.countBreak(r.sitSec);
      foldBreak(b.cfg.life, b.usage, r, {
        nowMs,
        today: dayKeyAt(nowMs, b.dayStart),
        // by calendar date: a day with a daylight-saving change has 23 or 25 hours
        yesterday: addDays(dayKeyAt(nowMs, b.dayStart), -1),
      });
      b.saveCfg();
      b.saveUsage();
      return b.tally.counts();
    },
  };

  async function boot() {
    let loadedCfg = null;
    try {
      loadedCfg = await invoke('load_config');
    } catch {
      // runs on the defaults
    }
    let loadedUsage = null;
    try {
      loadedUsage = await invoke('load_usage');
    } catch {
      // starts an empty document
    }
    b.usage = asUsage(loadedUsage);
    const h = pillDocument(loadedCfg, defaults, (ds) => dayKeyAt(now(), ds), b.usage);
    b.cfg = h.cfg;
    b.dayStart = h.dayStart;
    b.loaded = true;
    resolveReady();

    quiet(invoke('set_overlay_aot', { on: b.cfg.aot !== false }));
    quiet(invoke('enable_hotkeys', { on: Boolean(b.cfg.hotkeys) }));
    const pos = b.cfg.pos;
    if (isObj(pos) && typeof pos.x === 'number' && Number.isFinite(pos.x)) {
      await quiet(invoke('move_window', { x: pos.x, y: pos.y }));
    }
    b.applyPillVisibility = () =>
      quiet(invoke(b.cfg.persist !== false ? 'show_window' : 'hide_window'));
    listen('config-changed', handleConfigChanged);
    b.applyPillVisibility();
  }

  // What loading the bridge script does, in order; answers when the boot has finished.
  function start() {
    setInterval(() => poll.pollLoop(), POLL_MS);
    setInterval(flushSettings, CONFIG_FLUSH_MS);
    listen('quit-requested', () => flushNow());
    if (doc && typeof doc.addEventListener === 'function') {
      doc.addEventListener('mousedown', win.onPress);
      watchDrawing({ doc, send: (boxes) => quiet(call(() => shell.shell('window.drawn_area', { boxes }))) });
    }
    if (typeof shell.onMoved === 'function') {
      quiet(call(() => shell.onMoved(() => win.persistPosSoon())));
    }
    return boot();
  }

  return { fs, start, ready, state: b, poll };
}
