// The pill window's side of the bridge: sizing commands for the face's fit, the drag press handler
// and the position memory. Every command failure is swallowed.
import { isObject as isObj } from '../../../shared/values.js';
import { quiet } from '../../../shared/shell-call.js';

export const POS_SAVE_DELAY_MS = 400;
// Presses on controls never start a window drag.
export const NO_DRAG = 'button, input, textarea, [data-act]';

// `b`: { invoke, cfg, loaded, pillHome, saveCfg }.
export function createWindowMembers(b) {
  const size = (w, h) => ({ width: w, height: h });

  function resize(w, h) {
    return quiet(b.invoke('resize', size(w, h)));
  }

  async function menuOpenFit(w, h) {
    try {
      const r = await b.invoke('get_bounds');
      // A place with a missing coordinate could not be moved back to.
      b.pillHome = isObj(r) && Number.isFinite(r.x) && Number.isFinite(r.y) ? { x: r.x, y: r.y } : null;
    } catch {
      b.pillHome = null;
    }
    await quiet(b.invoke('resize_on_monitor', size(w, h)));
  }

  function menuCloseFit(w, h) {
    const sent = [quiet(b.invoke('resize', size(w, h)))];
    if (b.pillHome) {
      sent.push(quiet(b.invoke('move_window', { x: b.pillHome.x, y: b.pillHome.y })));
      b.pillHome = null;
    }
    return Promise.all(sent).then(() => undefined);
  }

  function menuResizeFit(w, h) {
    return quiet(b.invoke('resize_on_monitor', size(w, h)));
  }

  async function cursorInside() {
    try {
      return (await b.invoke('cursor_inside')) !== false;
    } catch {
      return true;
    }
  }

  // A press anywhere but on a control hands the window to the system's move loop.
  function onPress(e) {
    if (e.button !== 0) return;
    const t = e.target;
    if (t && typeof t.closest === 'function' && t.closest(NO_DRAG)) return;
    quiet(b.invoke('start_drag'));
  }

  // A drag saves once, shortly after its last movement.
  let posTimer = null;
  function persistPosSoon() {
    if (posTimer !== null) clearTimeout(posTimer);
    posTimer = setTimeout(savePosition, POS_SAVE_DELAY_MS);
  }

  async function savePosition() {
    posTimer = null;
    if (!b.loaded) return;
    let r;
    try {
      r = await b.invoke('get_bounds');
    } catch {
      return;
    }
    if (!isObj(r) || !Number.isFinite(r.x) || !Number.isFinite(r.y)) return;
    b.cfg.pos = { x: r.x, y: r.y };
    await b.saveCfg();
  }

  return { resize, menuOpenFit, menuCloseFit, menuResizeFit, cursorInside, onPress, persistPosSoon };
}
