// Element lookup by id, for the page's own markup, and writes that skip an absent element.
export { setText } from '../../shared/dom.js';

export const $ = (id) => document.getElementById(id);

export function setHTML(id, html) {
  const el = $(id);
  if (el) el.innerHTML = html;
  return el;
}

// What writeHTML last put into each element.
const written = new WeakMap();

// Sets an element's markup unless it is what this last wrote there: rebuilding a part with the markup
// it already shows makes the engine lay it out and repaint it for nothing. Only for parts that
// nothing else writes into. Returns whether it wrote.
export function writeHTML(el, html) {
  if (!el || written.get(el) === html) return false;
  el.innerHTML = html;
  written.set(el, html);
  return true;
}
