/*
 * Forwards each call to whatever does the work: idle time and the program in front come from
 * members that live as long as this object, while the pointer and the tray go to free functions.
 */
#include "system_services.h"

#include <cstdio>

#include "say.h"
#include "window_gtk.h"
#include "x11_probes.h"

namespace fern {

SystemServices::SystemServices()
    : idle_(session_idle_candidates(), system_idle_clocks(), say) {}

int64_t SystemServices::idle_secs() { return idle_.idle_secs(); }
std::string SystemServices::name() { return foreground_.name(); }
std::optional<AppIcon> SystemServices::icon() { return foreground_.icon(); }
std::optional<Point> SystemServices::position() { return cursor_position(); }
std::optional<TrayFailure> SystemServices::create(TrayConfig config) { return create_tray(std::move(config)); }

}  // namespace fern
