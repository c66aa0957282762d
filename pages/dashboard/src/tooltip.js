// The shared hover tooltip, and where the pointer really is.
import { $ } from '../../shared/dom.js';

// The page is zoomed (html { zoom: 0.9 }): WebKit reports pointer positions in zoomed pixels while
// element boxes and style positions are not, so a pointer position is divided by the zoom before
// anything is placed at it or compared with a box.
export const PAGE_ZOOM = 0.9;

export function pointerPoint(ev, zoom = PAGE_ZOOM) {
  return { x: ev.clientX / zoom, y: ev.clientY / zoom };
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
