#include "desktop_linux.h"

#include "window_gtk.h"
#include "x11_probes.h"

namespace fern {

int64_t LinuxDesktop::idle_secs() { return get_idle_secs(); }
std::string LinuxDesktop::name() { return get_active_app(); }
std::optional<AppIcon> LinuxDesktop::icon() { return foreground_app_icon(); }
std::optional<Point> LinuxDesktop::position() { return cursor_position(); }
std::optional<TrayFailure> LinuxDesktop::create(TrayConfig config) { return create_tray(std::move(config)); }

}  // namespace fern
