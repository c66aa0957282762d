// Promises around calls to the shell's script interface (window.fernShell), for both pages.

// A failure as the page sees it: the shell's bridge rejects with plain text, and a call that throws
// before anything is sent (no interface, an argument that cannot be sent) fails the same way.
const asText = (e) => (e && typeof e.message === 'string' ? e.message : String(e));

// A promise of `fn()`'s answer, also when `fn` throws.
export function attempt(fn) {
  try {
    return Promise.resolve(fn());
  } catch (e) {
    return Promise.reject(asText(e));
  }
}

// A call whose answer and failure the caller ignores: settles with undefined either way.
export const quiet = (p) => p.then(() => undefined, () => undefined);

// Runs `fn` once the code now running has finished (a menu action after its own redraw), ignoring
// a throw or a rejection.
export function quietLater(fn) {
  quiet(Promise.resolve().then(fn));
}
