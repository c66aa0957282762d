// Renderer script of the pill page: the engine and the face. It reaches the shell only through
// window.fs, which the bridge script defined before this script runs.
import * as face from './face/index.js';
import { bootEngine } from './engine/boot.js';
import { createEngine } from './engine/engine.js';

const engine = createEngine({ fs: window.fs, render: () => face.render() });
// the face takes S, stageOf, pct, saveCfg and fs from the engine and installs its handlers
face.initFace(engine);
bootEngine(engine, face);
