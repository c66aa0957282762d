// Geometry of the progress ring: a rounded rectangle inset into the card, stroked over a fraction
// of its outline from the left end of the top edge, clockwise.

export const RING_INSET = 1.75;

export function ringBox(W, H) {
  const rw = Math.max(0, W - 2 * RING_INSET);
  const rh = Math.max(0, H - 2 * RING_INSET);
  return { x: RING_INSET, y: RING_INSET, rw, rh, rx: rh / 2 };
}

// Outline of a rectangle whose ends are half circles, for when the geometry cannot be measured.
export function outlineLength(rw, rh) {
  return 2 * Math.max(0, rw - rh) + Math.PI * rh;
}

export function ringDash(L, fraction) {
  const f = fraction > 1 ? 1 : fraction > 0 ? fraction : 0;
  return { dasharray: L.toFixed(2), dashoffset: (L * (1 - f)).toFixed(2) };
}
