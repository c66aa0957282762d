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
// The least the pill fits itself to (`resize`'s floor), logical.
inline constexpr double kPillMinWidth = 120, kPillMinHeight = 80;

// What changed before a window is looked at: the monitors (or the window's scale), or only the
// window's own place, size or state.
enum class Changed { Monitors, Window };

// The least of a window, logical pixels a side, that a hand can take hold of on a monitor.
inline constexpr double kGrip = 40;

// Whether the user can take hold of the window where it is: one monitor holds a piece of it at least
// kGrip logical pixels a side at `scale` (all of it, in a dimension where the window is smaller).
bool within_reach(Point at, Size size, const std::vector<Monitor>& monitors, double scale);

struct Reachable {
  Point at;
  Size size;
};
// Where a window goes, and at what size, so that the user can reach it; nothing when it can be
// reached as it is. Every pixel of it on some monitor (one or several) is always left alone, so a
// window manager that placed it is never fought. After a change of the monitors, a part on no
// monitor brings it wholly onto the monitor that holds most of it (or the closest one); after a
// change of its own, only a window out of reach (`within_reach`), or one too large for that monitor,
// is brought there: half off a monitor is a place the user may choose, a corner a window manager
// left showing is not. A window brought onto a monitor lies in its work area, and is made smaller
// when it is larger than that.
std::optional<Reachable> reachable(Point at, Size size, const std::vector<Monitor>& monitors, Changed what, double scale);
// The work area of the monitor that holds most of the window (or the closest one).
std::optional<Rect> work_area_near(Point at, Size size, const std::vector<Monitor>& monitors);

// What keeping one window reachable last did. A window manager may not carry out the move (fluxbox
// leaves a window it does not frame where it is and answers each move with a configure event of
// the old place): the window is then left where it stayed, instead of being moved again on every
// configure event a refusal brings, until it moves elsewhere or the caller starts afresh after a
// change of the monitors, the scale or the window's state.
struct Correction {
  std::optional<Rect> asked;  // where the last move was to put the window, until it is looked at again
  std::optional<Rect> stuck;  // where the window stayed instead of going there
};
// Makes the window reachable, as `reachable` says, unless the window manager holds it (minimized
// or maximized) or did not carry out the last such move (`last`); its minimum size gives way to the
// work area of the monitor nearest to it.
void keep_reachable(Window& window, Changed what, Correction& last);
// After the monitors changed: the pill, even hidden (it shows again where it was), and the
// dashboard when it is shown.
void keep_windows_on_monitors(App& app);
// From now on each window is kept reachable after every change of its own or of its scale.
void keep_windows_reachable(App& app);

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
