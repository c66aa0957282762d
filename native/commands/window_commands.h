// Bodies of the commands that size, place, show and query the pages' windows and end the program.
#pragma once

#include <optional>
#include <vector>

#include "commands/commands.h"
#include "platform/window.h"

namespace fern {

// Where resize_on_monitor puts a window of pw x ph physical pixels now at `at` on `monitor`.
Point clamp_onto_monitor(Point at, int32_t pw, int32_t ph, const Rect& monitor);
// Rounds halves away from zero and saturates to 32 bits; not-a-number gives 0.
int32_t to_physical(double logical, double scale);
bool point_in_window(Point cursor, Point origin, Size size);
// Where a window goes when part of it lies on no monitor: wholly onto the monitor that holds most of
// it (or the closest one). Nothing when every pixel of it is on a monitor (one or several).
std::optional<Point> onto_monitors(Point at, Size size, const std::vector<Rect>& monitors);
// After the monitors changed: the pill, and the dashboard when it is shown, come wholly onto a
// monitor, as the system does with windows of a monitor that went away.
void keep_windows_on_monitors(App& app);

Outcome cmd_resize(CallContext&, const Args&);
Outcome cmd_resize_on_monitor(CallContext&, const Args&);
Outcome cmd_move_window(CallContext&, const Args&);
Outcome cmd_get_bounds(CallContext&, const Args&);
Outcome cmd_cursor_inside(CallContext&, const Args&);
Outcome cmd_show_window(CallContext&, const Args&);
Outcome cmd_hide_window(CallContext&, const Args&);
Outcome cmd_start_drag(CallContext&, const Args&);
Outcome cmd_win_minimize(CallContext&, const Args&);
Outcome cmd_win_toggle_maximize(CallContext&, const Args&);
Outcome cmd_show_self(CallContext&, const Args&);
Outcome cmd_open_dashboard(CallContext&, const Args&);
Outcome cmd_close_dashboard(CallContext&, const Args&);
Outcome cmd_set_overlay_aot(CallContext&, const Args&);
Outcome cmd_launched_minimized(CallContext&, const Args&);
Outcome cmd_quit_app(CallContext&, const Args&);

// Shows, unminimizes and focuses a window, each step tried whatever the last one did.
void bring_forward(Window& window);

}  // namespace fern
