// A stand-in for the shell's script interface: records calls and emitted events, answers commands
// from a table of handlers, and delivers events to listeners on demand.
export function fakeShell(handlers = {}) {
  const listeners = new Map();
  const shell = {
    label: 'dashboard',
    calls: [],
    emitted: [],
    focusHandlers: [],
    handlers,
    invoke(cmd, args = {}) {
      shell.calls.push([cmd, args]);
      const h = shell.handlers[cmd];
      if (!h) return Promise.resolve(null);
      try {
        return Promise.resolve(h(args));
      } catch (e) {
        return Promise.reject(String(e));
      }
    },
    // The real bridge answers the native side's JSON text; here it is the handler's value written out.
    invokeText(cmd, args = {}) {
      return shell.invoke(cmd, args).then((value) => JSON.stringify(value ?? null));
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, []);
      listeners.get(event).push(handler);
      return Promise.resolve(() => {});
    },
    emit(event, payload = null) {
      shell.emitted.push([event, payload]);
      return Promise.resolve();
    },
    getVersion: () => Promise.resolve('1.0.18'),
    onFocusChanged(handler) {
      shell.focusHandlers.push(handler);
      return Promise.resolve(() => {});
    },
    // test side
    fire(event, payload = null) {
      for (const h of listeners.get(event) ?? []) h({ event, payload });
    },
    listening: (event) => listeners.has(event),
    called: (cmd) => shell.calls.filter(([c]) => c === cmd).map(([, a]) => a),
  };
  return shell;
}

// A config file held in memory, served through load_config / save_config.
export function fileBackedShell(initial = {}) {
  const file = { text: JSON.stringify(initial) };
  const shell = fakeShell({
    load_config: () => JSON.parse(file.text),
    save_config: ({ cfg }) => { file.text = JSON.stringify(cfg); return null; },
  });
  shell.file = () => JSON.parse(file.text);
  return shell;
}

export const settle = () => new Promise((r) => setImmediate(r));
