// What the pill page drew, for the shell. Where nothing composites the screen the transparent
// window's empty pixels would show black, so the shell cuts the window to these boxes, for its look
// and for presses, which beside them reach the window below. A ResizeObserver says when the layout
// changed (the chip comes or goes, a dropdown opens, the timer widens): the boxes are sent only
// then, and only when they differ from the last ones, so a steady pill sends nothing.

// The elements the page draws on, top to bottom: the update chip and the pill card.
export const DRAWN = ['uprow', 'wgt'];

// An element's box as laid out, in the page's pixels, and the radius of its corners (every corner
// of these has the same); null when it is not displayed. Offsets leave out transforms, so the
// chip's entrance, which starts it lower and smaller, reports where the chip comes to rest.
export function layoutBox(el, radiusOf) {
  if (!el || el.offsetParent === null) return null;
  let x = 0;
  let y = 0;
  for (let e = el; e; e = e.offsetParent) {
    x += e.offsetLeft;
    y += e.offsetTop;
  }
  return { x, y, w: el.offsetWidth, h: el.offsetHeight, r: radiusOf(el) };
}

// send(boxes): hands the boxes to the shell. Answers the check it runs, or null where the page
// cannot observe its layout.
export function watchDrawing({ doc, send }) {
  const view = doc.defaultView;
  if (!view || typeof view.ResizeObserver !== 'function') return null;
  const drawn = DRAWN.map((id) => doc.getElementById(id)).filter(Boolean);
  const radiusOf = (el) => parseFloat(view.getComputedStyle(el).borderTopLeftRadius) || 0;
  let last = '';
  function check() {
    const boxes = drawn.map((el) => layoutBox(el, radiusOf)).filter(Boolean);
    const text = JSON.stringify(boxes);
    if (text === last) return;
    last = text;
    send(boxes);
  }
  const observer = new view.ResizeObserver(check);
  // The stack too: the card moves down, without changing its size, when the chip appears.
  for (const el of [doc.getElementById('root'), ...drawn]) if (el) observer.observe(el);
  return check;
}
