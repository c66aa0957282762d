// Element lookup by id, for the page's own markup, and writes that skip an absent element.
export { setText } from '../../shared/dom.js';

export const $ = (id) => document.getElementById(id);

export function setHTML(id, html) {
  const el = $(id);
  if (el) el.innerHTML = html;
  return el;
}
