// Element lookup by id, for the page's own markup, and writes that skip an absent element.
export { $, setText, writeHTML } from '../../shared/dom.js';
import { $ } from '../../shared/dom.js';

// Sets the markup of the element with this id, every time.
export function setHTML(id, html) {
  const el = $(id);
  if (el) el.innerHTML = html;
  return el;
}
