// The window members of window.fs: fitting, the dropdown's monitor fit and return, the cursor test
// and hiding the pill. Every one swallows failures; the pill keeps running whatever the window does.

// Sends a command at once and settles with its answer, or with `fallback` when it fails.
function send(invoke, cmd, args, fallback = null) {
  try {
    return Promise.resolve(invoke(cmd, args)).catch(() => fallback);
  } catch {
    return Promise.resolve(fallback);
  }
}

const finite = (v) => typeof v === 'number' && Number.isFinite(v);

// invoke(cmd, args) -> Promise: the shell's command call.
export function createWindowMembers(invoke) {
  // Where the window stood when a dropdown opened; it goes back there when the dropdown closes.
  let pillHome = null;

  return {
    async resize(w, h) {
      await send(invoke, 'resize', { width: w, height: h });
    },
    async menuOpenFit(w, h) {
      // The place must be read before the window grows or shifts.
      const b = await send(invoke, 'get_bounds', {});
      pillHome = b && finite(b.x) && finite(b.y) ? { x: b.x, y: b.y } : null;
      await send(invoke, 'resize_on_monitor', { width: w, height: h });
    },
    async menuCloseFit(w, h) {
      const sent = [send(invoke, 'resize', { width: w, height: h })];
      if (pillHome) {
        sent.push(send(invoke, 'move_window', { x: pillHome.x, y: pillHome.y }));
        pillHome = null;
      }
      await Promise.all(sent);
    },
    async menuResizeFit(w, h) {
      await send(invoke, 'resize_on_monitor', { width: w, height: h });
    },
    // A failed or odd answer counts as inside, so the hover stays until the pointer leaves.
    async cursorInside() {
      const inside = await send(invoke, 'cursor_inside', {}, true);
      return inside !== false;
    },
  };
}

// "Hide Pill": persist off, hide at once, write, then tell the dashboard.
// getCfg() -> the settings object (may wait for it); applyPillVisibility(); saveCfg() -> Promise;
// broadcast() emits config-changed.
export function createHidePill({ getCfg, applyPillVisibility, saveCfg, broadcast }) {
  return async function hidePill() {
    try {
      const cfg = await getCfg();
      if (cfg) cfg.persist = false;
      applyPillVisibility();
      await saveCfg();
      await broadcast();
    } catch {
      // the next whole write carries persist again
    }
  };
}
