#include "desktop_linux.h"

#include <cstdio>

#include "window_gtk.h"
#include "x11_probes.h"

namespace fern {

LinuxDesktop::LinuxDesktop()
    : idle_(session_idle_candidates(), system_idle_clocks(), [](std::string_view text) {
        std::fprintf(stderr, "Fernstroll: %.*s\n", static_cast<int>(text.size()), text.data());
        std::fflush(stderr);
      }) {}

int64_t LinuxDesktop::idle_secs() { return idle_.idle_secs(); }
std::string LinuxDesktop::name() { return foreground_.name(); }
std::optional<AppIcon> LinuxDesktop::icon() { return foreground_.icon(); }
std::optional<Point> LinuxDesktop::position() { return cursor_position(); }
std::optional<TrayFailure> LinuxDesktop::create(TrayConfig config) { return create_tray(std::move(config)); }

}  // namespace fern
