// The dashboard's markup write that always writes, beside the shared ones that skip an unchanged text.
import { $ } from '../../shared/dom.js';

// Sets the markup of the element with this id, every time.
export function setHTML(id, html) {
  const el = $(id);
  if (el) el.innerHTML = html;
  return el;
}
