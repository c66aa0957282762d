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
