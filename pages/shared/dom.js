// Writes to the page that leave the document alone when nothing changed: the once-a-second paths
// would otherwise make the engine restyle and lay out on every tick, also while a window is hidden.

// An element of the page's own markup by id; `doc` is the page's document.
export const $ = (id, doc = globalThis.document) => doc.getElementById(id);

// Sets an element's text; `target` is the element or its id in the page, and an absent element is
// skipped. A lone text node is changed in place rather than replaced. Returns the element.
export function setText(target, text) {
  const el = typeof target === 'string' ? globalThis.document?.getElementById(target) : target;
  if (!el) return el;
  const value = text == null ? '' : String(text);
  const node = el.firstChild;
  if (node && node.nodeType === 3 && !node.nextSibling) {
    if (node.data !== value) node.data = value;
  } else if (el.textContent !== value) {
    el.textContent = value;
  }
  return el;
}

export const setHidden = (el, hidden) => { if (el.hidden !== hidden) el.hidden = hidden; };
export const setAttr = (el, name, value) => { if (el.getAttribute(name) !== value) el.setAttribute(name, value); };
// classList.add rewrites the attribute even when the class is there; this writes only a change.
export const setClass = (el, name, on) => { if (el.classList.contains(name) !== on) el.classList.toggle(name, on); };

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
