// Remembers where the user left the pill: 400 ms after the last move of a drag, the window's place
// goes into the settings key `pos`.

export const POS_SAVE_DELAY = 400;

// onMoved(handler): the shell's window-moved notification; invoke: the command call;
// getCfg() -> the settings object or null before it is loaded; saveCfg(): the whole write.
export function installPositionMemory({
  onMoved, invoke, getCfg, saveCfg,
  setTimer = setTimeout, clearTimer = clearTimeout,
}) {
  let posTimer = null;

  async function savePosition() {
    posTimer = null;
    if (!getCfg()) return;
    let b;
    try {
      b = await invoke('get_bounds', {});
    } catch {
      return;
    }
    const cfg = getCfg();
    // The place is always read from the pill's own window, so any notification is safe to act on.
    if (cfg && b && Number.isFinite(b.x) && Number.isFinite(b.y)) {
      cfg.pos = { x: b.x, y: b.y };
      saveCfg();
    }
  }

  function persistPosSoon() {
    if (posTimer !== null) clearTimer(posTimer);
    posTimer = setTimer(savePosition, POS_SAVE_DELAY);
  }

  try {
    Promise.resolve(onMoved(persistPosSoon)).catch(() => {});
  } catch {
    // without the notification the place is simply not remembered
  }
  return persistPosSoon;
}
