// The one stand-in for window.fernShell in the page tests, written to native/shell_bridge.js's
// interface: commands answer from a table of handlers, with arguments and answers passed as JSON
// (the page gets its own copy), a handler's throw rejects with plain text as the real bridge does,
// and an emitted event reaches every listener of it a moment later, the emitting page's too, as the
// native side sends it to every page. Every call is recorded with its arguments as they were sent.
const asText = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
const viaJson = (v) => (v === undefined ? null : JSON.parse(JSON.stringify(v)));
const EVENT_NAME = /^[a-z0-9-]{1,64}$/;

export function createFakeShell(handlers = {}, { label = 'main', version = '1.0.18' } = {}) {
  const listeners = new Map(); // event name -> handlers
  const answer = (cmd, args) => {
    const sent = viaJson(args);
    shell.calls.push({ cmd, args: sent });
    const h = shell.handlers[cmd];
    if (!h) return Promise.resolve(null);
    try {
      return Promise.resolve(h(sent)).then(viaJson, (e) => Promise.reject(asText(e)));
    } catch (e) {
      return Promise.reject(asText(e));
    }
  };
  const listen = (event, handler) => {
    if (!listeners.has(event)) listeners.set(event, []);
    listeners.get(event).push(handler);
    return Promise.resolve(() => {
      const list = listeners.get(event);
      if (list?.includes(handler)) list.splice(list.indexOf(handler), 1);
    });
  };
  const shell = {
    label,
    handlers,
    calls: [],
    emitted: [],
    invoke: (cmd, args = {}) => answer(cmd, args),
    invokeText: (cmd, args = {}) => answer(cmd, args).then((v) => JSON.stringify(v)),
    listen,
    emit(event, payload = null) {
      if (typeof event !== 'string' || !EVENT_NAME.test(event)) return Promise.reject('invalid event name');
      const sent = viaJson(payload);
      shell.emitted.push({ event, payload: sent });
      queueMicrotask(() => shell.fire(event, sent));
      return Promise.resolve(null);
    },
    getVersion: () => Promise.resolve(version),
    onFocusChanged: (fn) => listen(':focus', fn),
    onMoved: (fn) => listen(':moved', fn),
    shell: (cmd, args = {}) => answer(cmd, args),

    // the test's side
    fire(event, payload = null) {
      for (const l of [...(listeners.get(event) ?? [])]) l({ event, payload });
    },
    move: () => shell.fire(':moved', { x: 0, y: 0 }),
    listenerCount: (event) => (listeners.get(event) ?? []).length,
    // the arguments of each call of `cmd`, in order
    called: (cmd) => shell.calls.filter((c) => c.cmd === cmd).map((c) => c.args),
  };
  return shell;
}

// A native side with the files in memory, performing each command when it is called.
export function createDisk({ config, usage } = {}) {
  const disk = { config, usage };
  const clone = (v) => (v === undefined ? {} : JSON.parse(JSON.stringify(v)));
  disk.handlers = {
    load_config: () => clone(disk.config),
    save_config: ({ cfg }) => {
      disk.config = cfg;
      return null;
    },
    load_usage: () => clone(disk.usage),
    save_usage: ({ usage: u }) => {
      disk.usage = u;
      return null;
    },
  };
  return disk;
}

// The dashboard's shell with a settings file held in memory; `file()` reads it back.
export function fileBackedShell(initial = {}) {
  const disk = createDisk({ config: initial });
  const shell = createFakeShell(disk.handlers, { label: 'dashboard' });
  shell.file = () => JSON.parse(JSON.stringify(disk.config));
  return shell;
}

// Lets every pending promise callback run (timers stay where the test put them).
export async function settle(rounds = 30) {
  for (let i = 0; i < rounds; i++) await new Promise((r) => setImmediate(r));
}

// A deferred answer for a command the test wants to hold back.
export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
