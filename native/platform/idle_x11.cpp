// Idle time from the X server's screen-saver extension: on an X11 desktop, and the last resort
// under a Wayland compositor, where Xwayland sees only input to X11 windows.
#include <X11/extensions/scrnsaver.h>

#include <memory>

#include "idle_sources.h"
#include "x11_display.h"

namespace fern {

namespace {

// The screen-saver extension's idle time. Xwayland under some compositors lacks the extension
// ("screen saver extension not supported"); elsewhere it sees only input to X11 windows.
class X11Idle final : public IdleSource {
 public:
  std::optional<int64_t> idle_ms() override {
    Display* dpy = x_display();
    if (!dpy) return std::nullopt;
    int event_base = 0, error_base = 0;
    if (!XScreenSaverQueryExtension(dpy, &event_base, &error_base)) return std::nullopt;
    std::unique_ptr<XScreenSaverInfo, XFreeDeleter> info(XScreenSaverAllocInfo());
    if (!info) return std::nullopt;
    ErrorTrap trap;
    if (!XScreenSaverQueryInfo(dpy, DefaultRootWindow(dpy), info.get())) return std::nullopt;
    return static_cast<int64_t>(info->idle);
  }
};

}  // namespace

std::unique_ptr<IdleSource> open_x11_idle() {
  auto idle = std::make_unique<X11Idle>();
  if (!idle->idle_ms()) return nullptr;
  return idle;
}

}  // namespace fern
