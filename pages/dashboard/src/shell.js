// The native side, reached only through the shell's script interface. A missing interface (the page
// opened outside the program) behaves like a failed call.
import { attempt } from '../../shared/shell-call.js';

const shell = () => globalThis.fernShell;

export const invoke = (cmd, args = {}) => attempt(() => shell().invoke(cmd, args));
// The answer as its JSON text, unparsed.
export const invokeText = (cmd, args = {}) => attempt(() => shell().invokeText(cmd, args));
export const emit = (event, payload = null) => attempt(() => shell().emit(event, payload));
export const listen = (event, handler) => attempt(() => shell().listen(event, handler));
export const getVersion = () => attempt(() => shell().getVersion());
export const onFocusChanged = (handler) => attempt(() => shell().onFocusChanged(handler));

// Calls whose failure the page ignores: answers `fallback` instead.
export function ask(cmd, args = {}, fallback = null) {
  return invoke(cmd, args).catch(() => fallback);
}
