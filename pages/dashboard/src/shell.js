// The native side, reached only through the shell's script interface. A missing interface (the page
// opened outside the program) behaves like a failed call.
const shell = () => globalThis.fernShell;

function attempt(fn) {
  try {
    return Promise.resolve(fn(shell()));
  } catch (e) {
    return Promise.reject(String(e));
  }
}

export const invoke = (cmd, args = {}) => attempt((s) => s.invoke(cmd, args));
// The answer as its JSON text, unparsed.
export const invokeText = (cmd, args = {}) => attempt((s) => s.invokeText(cmd, args));
export const emit = (event, payload = null) => attempt((s) => s.emit(event, payload));
export const listen = (event, handler) => attempt((s) => s.listen(event, handler));
export const getVersion = () => attempt((s) => s.getVersion());
export const onFocusChanged = (handler) => attempt((s) => s.onFocusChanged(handler));

// Calls whose failure the page ignores: answers `fallback` instead.
export function ask(cmd, args = {}, fallback = null) {
  return invoke(cmd, args).catch(() => fallback);
}
