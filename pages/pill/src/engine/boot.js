// The engine's start: waits for the settings, seeds the state and subscribes to the bridge.
// `face` is the face module: render() and, when it has them, renderTasks(), onUpdateReady(version)
// and askPendingUpdate().
function keptTasks(tasks) {
  if (!Array.isArray(tasks)) return [];
  return tasks.filter((t) => t && typeof t === 'object' && t.id && typeof t.text === 'string');
}

export async function bootEngine(engine, face) {
  const { S, fs } = engine;
  const onUpdate = typeof face.onUpdateReady === 'function' ? (v) => face.onUpdateReady(v) : engine.updateReady;
  const cfg = await fs.getConfig();
  const stats = cfg && typeof cfg.stats === 'object' && cfg.stats ? cfg.stats : {};
  S.view = 2;
  S.breaks = typeof stats.breaks === 'number' ? stats.breaks : 0;
  S.longest = typeof stats.longest === 'number' ? stats.longest : 0;
  S.tasks = keptTasks(cfg && cfg.tasks);
  if (typeof face.renderTasks === 'function') face.renderTasks();
  engine.applyCfg(cfg);
  face.render();
  fs.onTick(engine.onTick);
  fs.onConfigChanged(engine.applyCfg);
  fs.onStandUp(engine.standUp);
  fs.onResetStats(engine.resetStats);
  fs.onUpdateReady(onUpdate);
  if (typeof face.askPendingUpdate === 'function') {
    await face.askPendingUpdate();
  } else {
    const version = await fs.pendingUpdate();
    if (version) onUpdate(version);
  }
}
