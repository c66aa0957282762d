// A stand-in for window.fernShell: commands answer from handlers (a thrown value rejects), events
// reach every listener, and every call is recorded with its arguments as they were when sent.
export function createFakeShell(handlers = {}) {
  const calls = [];
  const listeners = new Map();
  const emitted = [];
  const moved = [];
  const shell = {
    label: 'main',
    handlers,
    calls,
    emitted,
    invoke(cmd, args = {}) {
      const sent = JSON.parse(JSON.stringify(args));
      calls.push({ cmd, args: sent });
      const h = handlers[cmd];
      if (!h) return Promise.resolve(null);
      try {
        return Promise.resolve(h(sent));
      } catch (e) {
        return Promise.reject(e);
      }
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, []);
      listeners.get(event).push(handler);
      return Promise.resolve(() => {});
    },
    emit(event, payload = null) {
      emitted.push({ event, payload });
      queueMicrotask(() => shell.fire(event, payload));
      return Promise.resolve();
    },
    onMoved(handler) {
      moved.push(handler);
      return Promise.resolve(() => {});
    },
    fire(event, payload = null) {
      for (const l of listeners.get(event) ?? []) l({ event, payload });
    },
    move() {
      for (const h of moved) h({ payload: { x: 0, y: 0 } });
    },
    listenerCount(event) {
      return (listeners.get(event) ?? []).length;
    },
    named(cmd) {
      return calls.filter((c) => c.cmd === cmd);
    },
  };
  return shell;
}

// A native side with the two files in memory, performing each command when it is called.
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
