// Placed in every page before its own scripts: the page's only way to the native side.
// __FERN_LABEL__ and __FERN_VERSION__ are filled in by the shell for each window.
(() => {
  const label = '__FERN_LABEL__';
  const version = '__FERN_VERSION__';
  const handler = window.webkit.messageHandlers.fern;
  const emitter = window.webkit.messageHandlers.fernEmit;
  // The names the shell takes for events (kebab-case, at most 64 bytes).
  const EVENT_NAME = /^[a-z0-9-]{1,64}$/;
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

  // The last answer of each unparsed call, by the call: the dashboard reloads an unchanged history
  // every few seconds, and the shell then answers with the text's mark alone instead of the text.
  const held = new Map(); // call text -> { mark, text }
  const postHeld = (message) => {
    const key = serialise(message);
    const last = held.get(key);
    return postText({ ...message, have: last?.mark ?? '' }).then((answer) => {
      if (typeof answer?.text === 'string') {
        held.set(key, { mark: answer.mark, text: answer.text });
        return answer.text;
      }
      if (last && answer?.mark === last.mark) return last.text;
      throw 'malformed answer';
    });
  };

  // The shell sends a state that only its latest value matters for (the pill's, every second) only
  // to a page that listens to it, so the page says once which events it listens to; the listener
  // is in place once the answer is in.
  const announced = new Set();
  const listen = (event, fn) => {
    if (!listeners.has(event)) listeners.set(event, new Set());
    const entry = (e) => fn(e);
    listeners.get(event).add(entry);
    const off = () => listeners.get(event)?.delete(entry);
    if (event.startsWith(':') || announced.has(event)) return Promise.resolve(off);
    announced.add(event);
    return post({ t: 'shell', cmd: 'event.listen', args: { event } }).then(() => off, () => off);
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
    invokeText: (cmd, args = {}) => postHeld({ t: 'invoke', cmd, args }),
    listen,
    // Sent one way: a kebab-case name the shell takes is settled here, and no answer comes back.
    emit: (event, payload = null) => {
      if (typeof event !== 'string' || !EVENT_NAME.test(event)) return Promise.reject('invalid event name');
      try {
        emitter.postMessage(serialise({ event, payload }));
      } catch (error) {
        return Promise.reject(error && typeof error.message === 'string' ? error.message : String(error));
      }
      return Promise.resolve(null);
    },
    getVersion: () => Promise.resolve(version),
    onFocusChanged: (fn) => listen(':focus', fn),
    onMoved: (fn) => listen(':moved', fn),
    shell: (cmd, args = {}) => post({ t: 'shell', cmd, args }),
  });
  Object.defineProperty(window, 'fernShell', { value: shell, enumerable: true });
})();
