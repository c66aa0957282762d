// Writes to the page that leave the document alone when nothing changed: the once-a-second paths
// would otherwise make the engine restyle and lay out on every tick, also while a window is hidden.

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
