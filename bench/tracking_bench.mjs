// Page-side cost of the tracking engine for a usage document holding about three years of history:
// one poll tick (bridge accounting + engine step) and one usage save's serialisation.
//   node bench/tracking_bench.mjs [runs]
import { performance } from 'node:perf_hooks';
import { createBridge } from '../pages/pill/src/bridge/bridge.js';
import { dayKeyAt } from '../pages/pill/src/bridge/daykey.js';
import { createEngine } from '../pages/pill/src/engine/engine.js';

const RUNS = Number(process.argv[2] ?? 15);
const TICKS_PER_RUN = 2000;
const DAYS = 1100;
const APPS = 25;
const BREAKS = 300;

function historyDocument(nowMs) {
  const apps = Array.from({ length: APPS }, (_, i) => `app-${i}`);
  const usage = { _icons: {}, _hours: {}, _stats: {}, _breaks: [] };
  // a small PNG data URL per application, of the size real icons have
  for (const a of apps) usage._icons[a] = `data:image/png;base64,${'A'.repeat(4000)}`;
  for (let d = DAYS; d >= 1; d--) {
    const key = dayKeyAt(nowMs - d * 86400000, 4);
    const day = {};
    apps.forEach((a, i) => { day[a] = 60 * ((d * 7 + i * 13) % 240); });
    usage[key] = day;
    usage._hours[key] = Array.from({ length: 24 }, (_, h) => (h >= 8 && h < 20 ? 1800 + h : 0));
    usage._stats[key] = { b: d % 9, l: 1200 + d, off: 600 + d };
  }
  for (let i = 0; i < BREAKS; i++) usage._breaks.push({ t: nowMs - i * 3600000, dur: 120 + i, sit: 1500 + i });
  return usage;
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const nowMs = Date.now();
const usage = historyDocument(nowMs);
const answers = {
  load_config: () => ({}),
  load_usage: () => usage,
  get_idle_secs: () => 0,
  get_active_app: () => 'app-3',
};
// The shell's own serialisation is measured apart below; here saves cost nothing.
const shell = {
  invoke: (cmd) => Promise.resolve(answers[cmd] ? answers[cmd]() : null),
  listen: () => Promise.resolve(() => {}),
  emit: () => Promise.resolve(),
  onMoved: () => Promise.resolve(() => {}),
};
const bridge = createBridge({ shell, doc: null });
const realSetInterval = globalThis.setInterval;
globalThis.setInterval = () => 0; // the benchmark drives the poll itself
await bridge.start();
globalThis.setInterval = realSetInterval;
const engine = createEngine({ fs: bridge.fs, AudioCtor: undefined });
engine.applyCfg(await bridge.fs.getConfig());
bridge.fs.onTick(engine.onTick);

const tickMs = [];
for (let r = 0; r < RUNS; r++) {
  const t0 = performance.now();
  for (let i = 0; i < TICKS_PER_RUN; i++) await bridge.poll.pollLoop();
  tickMs.push((performance.now() - t0) / TICKS_PER_RUN);
}

const saveMs = [];
let bytes = 0;
for (let r = 0; r < RUNS; r++) {
  const t0 = performance.now();
  const text = JSON.stringify({ usage: bridge.state.usage });
  saveMs.push(performance.now() - t0);
  bytes = text.length;
}

console.log(`usage document: ${DAYS} days x ${APPS} applications, hours, rollups, ${BREAKS} breaks`);
console.log(`usage document size: ${(bytes / 1024 / 1024).toFixed(2)} MiB (${bytes} bytes compact JSON)`);
console.log(`poll tick (bridge + engine), median of ${RUNS} runs of ${TICKS_PER_RUN}: ${median(tickMs).toFixed(4)} ms`);
console.log(`usage save, page side (serialisation), median of ${RUNS} runs: ${median(saveMs).toFixed(2)} ms`);
