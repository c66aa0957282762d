// Bridge script of the pill page: the only script of the page that talks to the shell. It defines
// window.fs before the renderer script runs.
import { createBridge } from './bridge/bridge.js';

const bridge = createBridge({ shell: window.fernShell });
window.fs = bridge.fs;
bridge.start();
