import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createEngine } from '../src/engine/engine.js';
import { bootEngine } from '../src/engine/boot.js';
import { withBreak } from '../src/bridge/tally.js';

// window.fs as the engine uses it; the tally is counted as the bridge counts it, and each count it
// answers is logged in `stats`.
function fakeFs(cfg = {}) {
  const log = { hud: [], stats: [], breaks: [], saved: [], subs: [] };
  let counts = { breaks: 0, longest: 0 };
  const answer = (c) => {
    counts = c;
    log.stats.push(c);
    return c;
  };
  const fs = {
    log,
    pushHud: (h) => log.hud.push(h),
    recordBreak: (r) => {
      log.breaks.push(r);
      return answer(withBreak(counts, r.sitSec));
    },
    resetTally: () => answer({ breaks: 0, longest: 0 }),
    saveConfig: (k) => log.saved.push(k),
    getConfig: async () => cfg,
    pendingUpdate: async () => null,
  };
  for (const name of ['onTick', 'onConfigChanged', 'onStandUp', 'onResetStats', 'onUpdateReady']) {
    fs[name] = (cb) => {
      log.subs.push(name);
      fs[`${name}Cb`] = cb;
    };
  }
  return fs;
}

// A recording AudioContext: what each beep was scheduled to do.
function fakeAudio() {
  const made = [];
  class FakeAudioContext {
    constructor() {
      this.currentTime = 10;
      this.destination = { name: 'out' };
      made.push(this);
      this.beeps = [];
    }
    createOscillator() {
      const osc = { type: 'sine', frequency: { value: 0 }, connect: (n) => (osc.to = n), start: (s) => (osc.startAt = s), stop: (s) => (osc.stopAt = s) };
      this.beeps.push({ osc });
      return osc;
    }
    createGain() {
      const events = [];
      const gain = {
        gain: {
          setValueAtTime: (v, t) => events.push(['set', v, t]),
          exponentialRampToValueAtTime: (v, t) => events.push(['exp', v, t]),
        },
        connect: (n) => (gain.to = n),
        events,
      };
      this.beeps.at(-1).gain = gain;
      return gain;
    }
  }
  return { made, FakeAudioContext };
}

function engineWith(cfg = {}, { hour = 12, AudioCtor } = {}) {
  const fs = fakeFs(cfg);
  let renders = 0;
  const e = createEngine({ fs, render: () => renders++, hourNow: () => hour, AudioCtor });
  e.applySettings(cfg);
  return { e, S: e.S, fs, renders: () => renders };
}

const ticks = (e, n, idle = 0, app = '') => {
  for (let i = 0; i < n; i++) e.onTick({ idle, app });
};

test('the stage ladder and its progress, with the game factor and suppressing contexts', () => {
  const cases = [
    // [sit seconds, settings, app, hour, stage, pct]
    [0, {}, '', 12, 'fresh', 4],
    [719, {}, '', 12, 'fresh', (719 / 1800) * 100],
    [720, {}, '', 12, 'warn', 40],
    [1800, {}, '', 12, 'nag', 100],
    [3600, {}, '', 12, 'warning', 100],
    [7200, {}, '', 12, 'critical', 100],
    [14400, {}, '', 12, 'insane', 100],
    [360, { gameHard: true }, 'steam.exe', 12, 'warn', 40],
    [359, { gameHard: true }, 'Steam.EXE', 12, 'fresh', (718 / 1800) * 100],
    [900, { gameHard: true }, 'steam.exe', 12, 'nag', 100],
    [900, { gameHard: false }, 'steam.exe', 12, 'warn', 50],
    [4000, { pauseMeeting: true }, 'zoom.exe', 12, 'fresh', 100],
    [4000, { pauseMeeting: false }, 'zoom.exe', 12, 'warning', 100],
    [4000, { activeHours: true }, '', 18, 'fresh', 100],
    [4000, { activeHours: true }, '', 17, 'warning', 100],
    // thresholds that do not increase: the empty stages are skipped
    [700, { warn: 10, nag: 5, warning: 11 }, '', 12, 'warning', 100],
  ];
  for (const [t, cfg, app, hour, stage, pct] of cases) {
    const { e, S } = engineWith(cfg, { hour });
    S.ctx = e.computeCtx(app);
    S.t = t;
    const label = `${t}s ${JSON.stringify(cfg)} ${app} ${hour}h`;
    assert.equal(e.stageOf(), stage, label);
    assert.ok(Math.abs(e.pct() - pct) < 1e-9, `${label}: pct ${e.pct()}`);
  }
  const { e, S } = engineWith({});
  S.onBreak = true;
  assert.equal(e.stageOf(), 'rest');
});

test('contexts: lists matched lower-case, active hours across midnight', () => {
  const on = { pauseMeeting: true, pauseRelax: true, gameHard: true };
  const cases = [
    [on, 'Teams.exe', 12, { meeting: true, relax: false, game: false, off: false, suppress: true }],
    [on, 'vlc.exe', 12, { meeting: false, relax: true, game: false, off: false, suppress: false }],
    [on, 'javaw.exe', 12, { meeting: false, relax: false, game: true, off: false, suppress: false }],
    [on, '', 12, { meeting: false, relax: false, game: false, off: false, suppress: false }],
    [{}, 'zoom.exe', 12, { meeting: false, relax: false, game: false, off: false, suppress: false }],
    [{ activeHours: true }, '', 9, { meeting: false, relax: false, game: false, off: false, suppress: false }],
    [{ activeHours: true, activeFrom: 22, activeTo: 6 }, '', 23, { meeting: false, relax: false, game: false, off: false, suppress: false }],
    [{ activeHours: true, activeFrom: 22, activeTo: 6 }, '', 5, { meeting: false, relax: false, game: false, off: false, suppress: false }],
    [{ activeHours: true, activeFrom: 22, activeTo: 6 }, '', 6, { meeting: false, relax: false, game: false, off: true, suppress: true }],
    [{ activeHours: true, activeFrom: 7, activeTo: 7 }, '', 7, { meeting: false, relax: false, game: false, off: true, suppress: true }],
  ];
  for (const [cfg, app, hour, want] of cases) {
    const { e } = engineWith(cfg, { hour });
    assert.deepEqual(e.computeCtx(app), want, `${JSON.stringify(cfg)} ${app} ${hour}h`);
  }
});

test('the break threshold falls back on the legacy settings', () => {
  const cases = [
    [{ brkSec: 90 }, 90],
    [{ brkSec: null, sens: 'High' }, 60],
    [{ brkSec: null, sens: 'Low' }, 240],
    [{ brkSec: null, sens: 'Med' }, 120],
    [{ brkSec: null, sens: null, brk: 5 }, 300],
    [{ brkSec: null, sens: 'constructor' }, 120],
    [{ brkSec: 0 }, 120],
  ];
  for (const [cfg, threshold] of cases) {
    const { e, S } = engineWith(cfg);
    e.onTick({ idle: threshold - 1, app: '' });
    assert.equal(S.onBreak, false, `${JSON.stringify(cfg)} below`);
    e.onTick({ idle: threshold, app: '' });
    assert.equal(S.onBreak, true, `${JSON.stringify(cfg)} at ${threshold}`);
  }
});

test('a break is detected at the threshold and registered on the first tick back', () => {
  const { e, S, fs } = engineWith({});
  ticks(e, 600);
  assert.equal(S.t, 600);
  e.onTick({ idle: 119, app: '' });
  e.onTick({ idle: 3, app: '' });
  assert.equal(S.onBreak, false);
  assert.equal(S.t, 601, 'no break for 119 s; the sit stood still and grew again');
  assert.equal(fs.log.breaks.length, 0);

  for (let idle = 120; idle <= 300; idle++) e.onTick({ idle, app: '' });
  e.onTick({ idle: 40, app: '' }); // back, but not yet active: the break ends, the sit does not grow
  assert.equal(S.t, 0);
  assert.deepEqual(fs.log.breaks, [{ sitSec: 601, breakSec: 300, reachedNag: false }]);
  assert.deepEqual(fs.log.stats.at(-1), { breaks: 1, longest: 601 });
  assert.equal(S.restElapsed, 300);
  assert.equal(S.awayPeak, 0);

  for (let idle = 120; idle <= 200; idle++) e.onTick({ idle, app: '' });
  e.onTick({ idle: 2, app: '' });
  assert.equal(S.t, 1, 'the tick that ends the break counts the first second');
  assert.deepEqual(fs.log.breaks.at(-1), { sitSec: 0, breakSec: 200, reachedNag: false });
  assert.deepEqual(fs.log.hud.at(-1), { elapsed: 1, breaks: 2, longest: 601, hadBreak: true, paused: false });
});

test('a sit of exactly nag minutes reached nag; the game factor does not count here', () => {
  for (const [t, reached] of [[1800, true], [1799, false]]) {
    const { e, S, fs } = engineWith({ gameHard: true });
    S.t = t;
    e.onTick({ idle: 150, app: 'steam.exe' });
    e.onTick({ idle: 1, app: '' });
    assert.equal(fs.log.breaks[0].reachedNag, reached, `${t}`);
  }
});

test('a relax application stops the sit without stopping break detection', () => {
  const { e, S, fs } = engineWith({ pauseRelax: true });
  ticks(e, 10, 0, 'vlc.exe');
  assert.equal(S.t, 0);
  ticks(e, 5);
  assert.equal(S.t, 5);
  e.onTick({ idle: 130, app: '' });
  e.onTick({ idle: 0, app: 'vlc.exe' });
  assert.equal(fs.log.breaks.length, 1);
  assert.equal(S.t, 0);
});

test('the chime: beeps, frequencies, offsets, waveform and gain ramps by level', () => {
  const plans = {
    2: { freqs: [680], type: 'sine', fade: 0.24 },
    3: { freqs: [770, 810], type: 'sine', fade: 0.24 },
    4: { freqs: [860, 900, 940], type: 'sine', fade: 0.24 },
    5: { freqs: [950, 990, 1030, 1070], type: 'sawtooth', fade: 0.13 },
  };
  for (const [lvl, plan] of Object.entries(plans)) {
    const { made, FakeAudioContext } = fakeAudio();
    const { e } = engineWith({}, { AudioCtor: FakeAudioContext });
    e.alertBeep(Number(lvl));
    const ac = made[0];
    assert.deepEqual(ac.beeps.map((b) => b.osc.frequency.value), plan.freqs, `level ${lvl}`);
    ac.beeps.forEach(({ osc, gain }, i) => {
      const s = 10 + 0.16 * i;
      const near = (a, b) => Math.abs(a - b) < 1e-9;
      assert.equal(osc.type, plan.type);
      assert.equal(osc.to, gain);
      assert.equal(gain.to, ac.destination);
      assert.ok(near(osc.startAt, s) && near(osc.stopAt, s + 0.3), `level ${lvl} beep ${i} start/stop`);
      const [set, up, down] = gain.events;
      assert.deepEqual(set, ['set', 0.0001, 10]);
      assert.equal(up[0], 'exp');
      assert.equal(up[1], 0.16);
      assert.ok(near(up[2], s + 0.02));
      assert.equal(down[1], 0.0001);
      assert.ok(near(down[2], s + plan.fade), `level ${lvl} fade`);
    });
  }
});

test('the chime sounds when the stage climbs to nag or higher, and never when suppressed', () => {
  const { made, FakeAudioContext } = fakeAudio();
  const { e, S, fs } = engineWith({ sound: true, warn: 1, nag: 2, warning: 3 }, { AudioCtor: FakeAudioContext });
  const beeps = () => made.reduce((n, ac) => n + ac.beeps.length, 0);
  ticks(e, 60); // fresh -> warn
  assert.equal(made.length, 0, 'no chime is even attempted');
  ticks(e, 60); // -> nag
  assert.equal(beeps(), 1);
  assert.equal(made.length, 1);
  ticks(e, 30);
  assert.equal(beeps(), 1, 'no chime while the stage stays');

  // lowering nag below the current sit climbs on the next tick
  e.applySettings({ sound: true, warn: 1, nag: 2, warning: 2.5 });
  ticks(e, 1);
  assert.equal(beeps(), 3, 'warning: two more beeps from the same audio context');
  assert.equal(made.length, 1);

  // a meeting keeps the pill fresh and silent while the sit grows; its end chimes at once
  const m = engineWith({ sound: true, pauseMeeting: true }, { AudioCtor: FakeAudioContext });
  m.S.t = 65 * 60 - 5;
  ticks(m.e, 5, 0, 'zoom.exe');
  assert.equal(m.e.stageOf(), 'fresh');
  assert.equal(m.S.t, 65 * 60);
  const before = beeps();
  ticks(m.e, 1);
  assert.equal(m.e.stageOf(), 'warning');
  assert.equal(beeps() - before, 2);

  // without sound nothing plays, and the stage is still followed
  const q = engineWith({ sound: false }, { AudioCtor: FakeAudioContext });
  q.S.t = 1799;
  const madeBefore = made.length;
  ticks(q.e, 1);
  assert.equal(made.length, madeBefore);
  assert.equal(fs.log.breaks.length, 0);
  void S;
});

test('a failing audio output leaves the engine silent and going', () => {
  class Broken {
    constructor() {
      throw new Error('no audio');
    }
  }
  const { e, S } = engineWith({ sound: true }, { AudioCtor: Broken });
  S.t = 1799;
  assert.doesNotThrow(() => ticks(e, 2));
  assert.equal(S.t, 1801);
});

test('paused: nothing changes, the hud still goes out', () => {
  const { e, S, fs } = engineWith({});
  ticks(e, 30);
  e.applySettings({ paused: true });
  ticks(e, 5);
  e.onTick({ idle: 500, app: '' });
  assert.equal(S.t, 30);
  assert.equal(S.onBreak, false);
  assert.deepEqual(fs.log.hud.at(-1), { elapsed: 30, breaks: 0, longest: 0, hadBreak: false, paused: true });
  assert.equal(fs.log.hud.length, 36);

  // paused during a break: the break shows on; after resuming it is continued or registered
  const p = engineWith({});
  p.e.onTick({ idle: 200, app: '' });
  p.e.applySettings({ paused: true });
  p.e.onTick({ idle: 1, app: '' });
  assert.equal(p.S.onBreak, true);
  assert.equal(p.fs.log.breaks.length, 0);
  p.e.applySettings({ paused: false });
  p.e.onTick({ idle: 1, app: '' });
  assert.equal(p.S.onBreak, false);
  assert.deepEqual(p.fs.log.breaks, [{ sitSec: 0, breakSec: 200, reachedNag: false }]);
});

test('stand-up ends the sit as a break of no length, on a break and while paused too', () => {
  const { e, S, fs } = engineWith({});
  ticks(e, 100);
  e.onTick({ idle: 150, app: '' });
  e.standUp();
  assert.deepEqual(fs.log.breaks, [{ sitSec: 100, breakSec: 0, reachedNag: false }]);
  assert.equal(S.onBreak, true, 'the break goes on');
  e.onTick({ idle: 1, app: '' });
  assert.deepEqual(fs.log.breaks[1], { sitSec: 0, breakSec: 150, reachedNag: false });
  assert.equal(S.breaks, 2);

  const p = engineWith({ paused: true });
  p.e.standUp();
  assert.equal(p.fs.log.breaks.length, 1);
  assert.deepEqual(p.fs.log.hud.at(-1), { elapsed: 0, breaks: 1, longest: 0, hadBreak: true, paused: true });
});

test('reset during a break zeroes the sit and the tally; the break is registered when back', () => {
  const { e, S, fs } = engineWith({});
  ticks(e, 100);
  e.onTick({ idle: 130, app: '' });
  e.onTick({ idle: 1, app: '' });
  ticks(e, 50);
  e.onTick({ idle: 140, app: '' });
  e.resetStats();
  assert.deepEqual([S.t, S.breaks, S.longest, S.hadBreak, S.onBreak], [0, 0, 0, false, true]);
  assert.deepEqual(fs.log.stats.at(-1), { breaks: 0, longest: 0 });
  assert.deepEqual(fs.log.hud.at(-1), { elapsed: 0, breaks: 0, longest: 0, hadBreak: false, paused: false });
  e.onTick({ idle: 2, app: '' });
  assert.deepEqual(fs.log.breaks.at(-1), { sitSec: 0, breakSec: 140, reachedNag: false });
  assert.equal(S.breaks, 1);
});

test('applySettings takes the settings with their fallbacks', () => {
  const { S, e } = engineWith({});
  e.applySettings({ theme: '', warn: 0, nag: null, sens: '', sound: 'yes', activeFrom: 0, activeTo: null, show: { since: false } });
  assert.equal(S.theme, 'dark');
  assert.equal(S.warn, 12);
  assert.equal(S.nag, 30);
  assert.equal(S.sens, 'Med');
  assert.equal(S.sound, true);
  assert.equal(S.activeFrom, 0);
  assert.equal(S.activeTo, 18);
  assert.deepEqual(S.show, { breaks: true, longest: true, since: false });
  e.applySettings();
  assert.equal(S.brkSec, 120);
  e.saveCfg();
  assert.deepEqual(e.fs.log.saved.at(-1), { view: 2, theme: 'dark', warn: 12, nag: 30, brk: 2, show: S.show });
});

test('the engine boot seeds the tally and tasks, then subscribes in order', async () => {
  const cfg = {
    view: 0,
    stats: { date: '2026-7-6', breaks: 4, longest: 700 },
    tasks: [{ id: 'a', text: 'ok', done: true }, { text: 'no id' }, { id: 'b', text: 5 }, null, { id: 'c', text: '' }],
    theme: 'light',
  };
  const fs = fakeFs(cfg);
  const order = [];
  const face = {
    render: () => order.push('render'),
    renderTasks: () => order.push(`tasks:${e.S.tasks.length}`),
    onUpdateReady: (v) => order.push(['update', v]),
    askPendingUpdate: async () => order.push('ask'),
  };
  const e = createEngine({ fs, render: face.render });
  await bootEngine(e, face);
  assert.equal(e.S.view, 2);
  assert.equal(e.S.breaks, 4);
  assert.equal(e.S.longest, 700);
  assert.equal(e.S.day, '2026-7-6');
  assert.equal(e.S.theme, 'light');
  assert.deepEqual(e.S.tasks.map((t) => t.id), ['a', 'c']);
  assert.equal(order[0], 'tasks:2');
  assert.deepEqual(fs.log.subs, ['onTick', 'onConfigChanged', 'onStandUp', 'onResetStats', 'onUpdateReady']);
  assert.equal(order.at(-1), 'ask', 'an update announced before the boot is asked for last');
  fs.onUpdateReadyCb('1.0.19');
  assert.deepEqual(order.at(-1), ['update', '1.0.19']);
  fs.onTickCb({ idle: 0, app: '' });
  assert.equal(e.S.t, 1);
});

test('a new logical day starts its own tally while the sit across the rollover goes on', () => {
  // the bridge rolls the tally; each tick carries it
  const { e, S, fs } = engineWith({});
  e.onTick({ idle: 0, app: '', day: '2026-7-5', tally: { breaks: 4, longest: 900 } });
  S.t = 600;
  e.onTick({ idle: 0, app: '', day: '2026-7-5', tally: { breaks: 4, longest: 900 } });
  assert.deepEqual([S.breaks, S.longest], [4, 900]);
  e.onTick({ idle: 0, app: '', day: '2026-7-6', tally: { breaks: 0, longest: 0 } });
  assert.deepEqual([S.breaks, S.longest, S.t], [0, 0, 602]);
  assert.deepEqual(fs.log.hud.at(-1), { elapsed: 602, breaks: 0, longest: 0, hadBreak: false, paused: false });
});
