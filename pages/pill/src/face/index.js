// The face as the renderer script uses it: initFace() once with the engine, then render() after
// every change.
import { createFace } from './face.js';


let face = null;

/**
 * S: the engine's state; stageOf(), pct(): the ladder; saveCfg(): the engine's settings write-back.
 * fs defaults to window.fs, which the bridge script defines before this script runs.
 */
export function initFace({ S, stageOf, pct, saveCfg, fs = window.fs, doc = document }) {
  face = createFace({ doc, S, stageOf, pct, saveCfg, fs });
  return face;
}

export function render() {
  if (face) face.render();
}

export function renderTasks() {
  if (face) face.renderTasks();
}

export function onUpdateReady(payload) {
  if (face) face.onUpdateReady(payload);
}

export function askPendingUpdate() {
  return face ? face.askPendingUpdate() : Promise.resolve();
}
