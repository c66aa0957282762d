// Placed in every page before its own scripts: the page's only way to the native side.
// __FERN_LABEL__ and __FERN_VERSION__ are filled in by the shell for each window.
(() => {
  const label = '__FERN_LABEL__';
  const version = '__FERN_VERSION__';
  const handler = window.webkit.messageHandlers.fern;
  const listeners = new Map(); // event name -> Set of handlers

  // A lone surrogate would make the message unreadable as JSON on the native side.
  const wellFormed = (_key, value) =>
    typeof value === 'string' && typeof value.toWellFormed === 'function' ? value.toWellFormed() : value;

  // JSON.stringify writes a lone surrogate as an escape; only then is the slower mending pass run.
  const serialise = (message) => {
    const text = JSON.stringify(message);
    return text.includes('\\ud') ? JSON.stringify(message, wellFormed) : text;
  };

  // Answers arrive as their JSON text, parsed here so objects keep the order they were written in;
  // rejections arrive as Error objects, and pages get the plain text.
  const postText = (message) =>
    handler.postMessage(serialise(message)).catch((error) => {
      throw error && typeof error.message === 'string' ? error.message : String(error);
    });
  const post = (message) => postText(message).then((text) => JSON.parse(text));

  const listen = (event, fn) => {
    if (!listeners.has(event)) listeners.set(event, new Set());
    const entry = (e) => fn(e);
    listeners.get(event).add(entry);
    return Promise.resolve(() => listeners.get(event)?.delete(entry));
  };

  // The shell calls this with the payload's JSON text.
  Object.defineProperty(window, '__fernDispatch', {
    value: (event, text) => {
      const handlers = listeners.get(event);
      if (!handlers?.size) return;
      const payload = JSON.parse(text);
      for (const fn of [...handlers]) {
        try {
          fn({ event, payload: payload ?? null });
        } catch (error) {
          queueMicrotask(() => { throw error; });
        }
      }
    },
  });

  const shell = Object.freeze({
    label,
    invoke: (cmd, args = {}) => post({ t: 'invoke', cmd, args }),
    // The answer's JSON text unparsed: a page can tell an unchanged answer without parsing it.
    invokeText: (cmd, args = {}) => postText({ t: 'invoke', cmd, args }),
    listen,
    emit: (event, payload = null) => post({ t: 'emit', event, payload }),
    getVersion: () => Promise.resolve(version),
    onFocusChanged: (fn) => listen(':focus', fn),
    onMoved: (fn) => listen(':moved', fn),
    shell: (cmd, args = {}) => post({ t: 'shell', cmd, args }),
  });
  Object.defineProperty(window, 'fernShell', { value: shell, enumerable: true });
})();
