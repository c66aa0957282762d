// Keeps the pill window the size of what the page draws. Only an open or closed dropdown or a size
// change of more than a pixel sends a window command, so a steady pill sends nothing.

// The 2 extra pixels keep the 1-pixel border from being clipped.
export function measureStack(root) {
  const r = root.getBoundingClientRect();
  return { w: Math.ceil(r.width) + 2, h: Math.ceil(r.height) + 2 };
}

// The smallest window the shell's resize commands make; below it a new size changes nothing.
// Comparing the sizes the window would really take keeps a steady pill silent.
export const CLOSED_MIN = { w: 120, h: 80 };
export const OPEN_MIN = { w: 60, h: 30 };

// measure() -> {w, h}; isOpen() -> whether a dropdown is open; win: the window members of window.fs.
export function createFit({ measure, isOpen, win }) {
  let lastW = 0;
  let lastH = 0;
  let menuWasOpen = false;
  let fitted = false; // the window keeps its created size until the first fit
  const moved = (w, h, min) => Math.abs(Math.max(w, min.w) - Math.max(lastW, min.w)) > 1
    || Math.abs(Math.max(h, min.h) - Math.max(lastH, min.h)) > 1;

  return function fitWindow() {
    const { w, h } = measure();
    const open = Boolean(isOpen());
    if (open && !menuWasOpen) {
      menuWasOpen = true;
      fitted = true;
      lastW = w; lastH = h;
      win.menuOpenFit(w, h);
    } else if (!open && menuWasOpen) {
      menuWasOpen = false;
      lastW = w; lastH = h;
      win.menuCloseFit(w, h);
    } else if (!fitted || moved(w, h, open ? OPEN_MIN : CLOSED_MIN)) {
      lastW = w; lastH = h;
      fitted = true;
      if (open) win.menuResizeFit(w, h);
      else win.resize(w, h);
    }
  };
}
