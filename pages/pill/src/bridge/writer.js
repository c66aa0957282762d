// File writes of the pill: one retry after a short pause, then the write is dropped; the document
// stays in memory and the next write carries it again.
export const RETRY_DELAY_MS = 150;

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// `send()` starts one attempt and answers its promise; it is called again for the retry so that
// the retry carries the document as it is by then. Answers whether a write went through.
export async function writeWithRetry(send) {
  try {
    await send();
    return true;
  } catch {
    await sleep(RETRY_DELAY_MS);
    try {
      await send();
      return true;
    } catch {
      return false;
    }
  }
}

// One write on its way at a time: a write asked for meanwhile joins the one waiting for it, which
// takes the document as it is when it starts. However slowly the answers come, at most two copies
// of a large document are held at once (each waiting write holds its own serialised text), and the
// last document asked for is always the one written.
export function oneAtATime(write) {
  let running = null;
  let waiting = null;
  const run = () => {
    running = write().finally(() => { running = null; });
    return running;
  };
  return () => {
    if (waiting) return waiting;
    if (!running) return run();
    const next = () => {
      waiting = null;
      return run();
    };
    waiting = running.then(next, next);
    return waiting;
  };
}
