// The pill drags from anywhere but a control: one document-wide press handler hands the window to
// the system's move loop.

export const NO_DRAG = 'button, input, textarea, [data-act]';

export function startsDrag(event) {
  if (event.button !== 0) return false;
  const t = event.target;
  return !(t && typeof t.closest === 'function' && t.closest(NO_DRAG));
}

export function installDrag(doc, invoke) {
  doc.addEventListener('mousedown', (event) => {
    if (!startsDrag(event)) return;
    try {
      Promise.resolve(invoke('start_drag', {})).catch(() => {});
    } catch {
      // no drag this time
    }
  });
}
