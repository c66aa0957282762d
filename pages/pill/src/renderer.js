// Renderer script of the pill page: the engine and the face. It reaches the shell only through
// window.fs, which the bridge script defined before this script runs.
import * as face from './face/index.js';
import { bootEngine } from './engine/boot.js';
import { createEngine } from './engine/engine.js';

const engine = createEngine({ fs: window.fs, render: () => face.render() });
const parts = { ...face };
if (typeof parts.init === 'function') parts.init(engine);
bootEngine(engine, parts);
