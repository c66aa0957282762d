// The shared hover tooltip, and where the pointer really is.
import { $ } from '../../shared/dom.js';

// The page is zoomed (html { zoom: 0.9 }). Everything placed or compared works in the page's own
// pixels, those of style positions and offsetWidth: WebKit reports pointer positions in zoomed
// pixels, so a pointer position is divided by the zoom. Element boxes depend on the release:
// WebKitGTK before 2.52 gives them in the page's own pixels, later ones (as the standard says) in
// zoomed pixels, so a box is read through pageBox.
export const PAGE_ZOOM = 0.9;

export function pointerPoint(ev, zoom = PAGE_ZOOM) {
  return { x: ev.clientX / zoom, y: ev.clientY / zoom };
}

let boxZoom = null;

// What the engine's boxes are zoomed by: 1 or PAGE_ZOOM, told by the root's box against its own
// width; read once the root is laid out, since the engine does not change.
function boxScale(doc) {
  if (boxZoom !== null) return boxZoom;
  const root = doc.documentElement;
  if (!(root.offsetWidth > 0)) return 1;
  const ratio = root.getBoundingClientRect().width / root.offsetWidth;
  boxZoom = Math.abs(ratio - PAGE_ZOOM) < Math.abs(ratio - 1) ? PAGE_ZOOM : 1;
  return boxZoom;
}

// An element's box in the page's own pixels.
export function pageBox(el) {
  const r = el.getBoundingClientRect();
  const s = boxScale(el.ownerDocument);
  return { left: r.left / s, top: r.top / s, right: r.right / s, bottom: r.bottom / s, width: r.width / s,
    height: r.height / s };
}

// x, y in the page's own (unzoomed) pixels, as pointerPoint or a box gives them.
export function insTipShow(html, x, y) {
  const tip = $('insTip');
  if (!tip) return;
  tip.innerHTML = html;
  tip.style.left = `${x}px`;
  tip.style.top = `${y}px`;
  tip.hidden = false;
}

export function insTipHide() {
  const tip = $('insTip');
  if (tip) tip.hidden = true;
}
