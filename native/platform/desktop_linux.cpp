/*
 * Answers the desktop interfaces by forwarding: idle_ gives the idle time, foreground_ the name
 * and icon, and free functions the pointer position and the tray, whose config is moved on.
 */
#include "desktop_linux.h"

#include <cstdio>

#include "say.h"
#include "window_gtk.h"
#include "x11_probes.h"

namespace fern {

LinuxDesktop::LinuxDesktop()
    : idle_(session_idle_candidates(), system_idle_clocks(), say) {}

int64_t LinuxDesktop::idle_secs() { return idle_.idle_secs(); }
std::string LinuxDesktop::name() { return foreground_.name(); }
std::optional<AppIcon> LinuxDesktop::icon() { return foreground_.icon(); }
std::optional<Point> LinuxDesktop::position() { return cursor_position(); }
std::optional<TrayFailure> LinuxDesktop::create(TrayConfig config) { return create_tray(std::move(config)); }

}  // namespace fern
