// The engine's start: waits for the settings, seeds the state and subscribes to the bridge.
// `face` is the face module: render(), renderTasks(), onUpdateReady(version), askPendingUpdate().
import { keepValidTasks } from '../face/tasks.js';

export async function bootEngine(engine, face) {
  const { S, fs } = engine;
  const cfg = await fs.getConfig();
  const stats = cfg && typeof cfg.stats === 'object' && cfg.stats ? cfg.stats : {};
  S.view = 2;
  engine.showTally(stats);
  S.day = typeof stats.date === 'string' ? stats.date : '';
  S.tasks = keepValidTasks(cfg && cfg.tasks);
  face.renderTasks();
  engine.applySettings(cfg);
  face.render();
  fs.onTick(engine.onTick);
  fs.onConfigChanged(engine.applySettings);
  fs.onStandUp(engine.standUp);
  fs.onResetStats(engine.resetStats);
  fs.onUpdateReady((v) => face.onUpdateReady(v));
  await face.askPendingUpdate();
}
