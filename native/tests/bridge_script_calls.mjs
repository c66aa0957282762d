// Runs the page's bridge script (native/shell_bridge.js) as a page would, makes the calls given as
// JSON ([method, ...arguments] each) on its fernShell and prints every message it posted, in order,
// as a JSON list of {to, text}: the native tests read what the script really writes.
import { readFileSync } from 'node:fs';

const [scriptPath, callsJson] = process.argv.slice(2);
const posted = [];
globalThis.window = {
  webkit: {
    messageHandlers: {
      fern: { postMessage: (text) => (posted.push({ to: 'fern', text }), Promise.resolve('null')) },
      fernEmit: { postMessage: (text) => void posted.push({ to: 'fernEmit', text }) },
    },
  },
};
new Function(readFileSync(scriptPath, 'utf8'))();
for (const [method, ...args] of JSON.parse(callsJson)) {
  await window.fernShell[method](...args).catch(() => {});
}
process.stdout.write(JSON.stringify(posted));
