// The process's X11 display as GDK opened it, for the probes that ask the X server directly.
#pragma once

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace fern {

// Only an X11 display (also XWayland) has these answers.
inline Display* x_display() {
  GdkDisplay* gd = gdk_display_get_default();
  if (!gd || !GDK_IS_X11_DISPLAY(gd)) return nullptr;
  return gdk_x11_display_get_xdisplay(gd);
}

// X errors (a window that vanished between two requests) are expected here: they are
// trapped, never handed to GDK's handler, which would end the process.
class ErrorTrap {
 public:
  ErrorTrap() : display_(gdk_display_get_default()) { gdk_x11_display_error_trap_push(display_); }
  ~ErrorTrap() { gdk_x11_display_error_trap_pop_ignored(display_); }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

 private:
  GdkDisplay* display_;
};

struct XFreeDeleter {
  void operator()(void* p) const {
    if (p) XFree(p);
  }
};

}  // namespace fern
