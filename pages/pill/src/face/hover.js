// The hover icons: shown only when the system confirms the cursor is in the window, and checked every
// 200 ms, since a drag can swallow the pointer's leave event.

export const HOVER_POLL_MS = 200;

// cursorInside() -> Promise<bool>, true on failure.
export function createHover({ wgt, cursorInside, setTimer = setInterval, clearTimer = clearInterval }) {
  let hovPoll = null;
  let hovAsk = false;

  const ask = () => Promise.resolve().then(cursorInside).then((v) => v !== false, () => true);

  function hoverOff() {
    wgt.classList.remove('hov');
    if (hovPoll !== null) {
      clearTimer(hovPoll);
      hovPoll = null;
    }
  }

  function hoverStart() {
    wgt.classList.add('hov');
    if (hovPoll !== null) return;
    // The checks do not wait for one another; each turns the hover off when it finds the cursor out.
    hovPoll = setTimer(() => {
      ask().then((inside) => { if (!inside) hoverOff(); });
    }, HOVER_POLL_MS);
  }

  async function hoverOn() {
    if (hovAsk || wgt.classList.contains('hov')) return;
    hovAsk = true;
    const inside = await ask();
    hovAsk = false;
    if (inside) hoverStart();
  }

  return { hoverOn, hoverOff };
}
