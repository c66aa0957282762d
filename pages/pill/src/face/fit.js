// Keeps the pill window the size of what the page draws. Only an open or closed dropdown or a size
// change of more than a pixel sends a window command, so a steady pill sends nothing.

// The 2 extra pixels keep the 1-pixel border from being clipped.
export function measureStack(root) {
  const r = root.getBoundingClientRect();
  return { w: Math.ceil(r.width) + 2, h: Math.ceil(r.height) + 2 };
}

// measure() -> {w, h}; isOpen() -> whether a dropdown is open; win: the window members of window.fs.
// Sizes are compared as measured, before the shell's smallest window applies: a pill that grows
// past a floor it was under (9:59 to 10:00) still gets its new size.
export function createFit({ measure, isOpen, win }) {
  let lastW = 0;
  let lastH = 0;
  let menuWasOpen = false;
  let fitted = false; // the window keeps its created size until the first fit
  const moved = (w, h) => Math.abs(w - lastW) > 1 || Math.abs(h - lastH) > 1;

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
    } else if (!fitted || moved(w, h)) {
      lastW = w; lastH = h;
      fitted = true;
      if (open) win.menuResizeFit(w, h);
      else win.resize(w, h);
    }
  };
}
