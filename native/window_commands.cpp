#include "window_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "app.h"
#include "desktop_integration.h"

namespace fern {

namespace {

const Json kNull = nullptr;

Json number_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// A JSON number can be anything up to 1.8e308 (or infinite, written as 1e400), far past what a
// window can take and past what converts to an integer without undefined behaviour; every size
// and position is brought into these ranges (logical pixels) before anything else.
constexpr double kMaxSide = 65535;
constexpr double kMaxCoordinate = 1e6;

double saturate(double v, double lo, double hi, double if_nan) { return std::isnan(v) ? if_nan : std::clamp(v, lo, hi); }
double side(double v, double floor) { return saturate(v, floor, kMaxSide, floor); }
double coordinate(double v) { return saturate(v, -kMaxCoordinate, kMaxCoordinate, 0); }

bool overlaps(Point at, Size size, const Rect& m) {
  return int64_t{at.x} < int64_t{m.x} + m.width && int64_t{m.x} < int64_t{at.x} + size.width &&
         int64_t{at.y} < int64_t{m.y} + m.height && int64_t{m.y} < int64_t{at.y} + size.height;
}

// Squared distance from a point to the nearest point of the monitor.
double distance_to(Point p, const Rect& m) {
  auto gap = [](double v, double lo, double hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0); };
  const double dx = gap(p.x, m.x, double(m.x) + m.width), dy = gap(p.y, m.y, double(m.y) + m.height);
  return dx * dx + dy * dy;
}

}  // namespace

int32_t to_physical(double logical, double scale) {
  const double v = std::round(logical * scale);  // std::round takes halves away from zero
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

Point clamp_onto_monitor(Point at, int32_t pw, int32_t ph, const Rect& m) {
  // 64-bit intermediates: the sums cannot wrap however large the window claims to be.
  auto limit = [](int64_t origin, int64_t extent, int64_t size) {
    int64_t v = origin + extent - size;
    return static_cast<int32_t>(std::clamp<int64_t>(std::max(v, origin), INT32_MIN, INT32_MAX));
  };
  const int32_t max_x = limit(m.x, m.width, pw), max_y = limit(m.y, m.height, ph);
  return {at.x < m.x ? m.x : std::min(at.x, max_x), at.y < m.y ? m.y : std::min(at.y, max_y)};
}

bool point_in_window(Point c, Point o, Size s) {
  const int64_t right = int64_t{o.x} + s.width, bottom = int64_t{o.y} + s.height;
  return o.x <= c.x && c.x < right && o.y <= c.y && c.y < bottom;
}

void bring_forward(Window& w) {
  w.show();
  w.unminimize();
  w.set_focus();
}

Outcome cmd_resize(CallContext& ctx, const Args& a) {
  ctx.window->set_size(side(a.number("width"), 120), side(a.number("height"), 80));
  return kNull;
}

Outcome cmd_resize_on_monitor(CallContext& ctx, const Args& a) {
  Window& win = *ctx.window;
  const double w = side(a.number("width"), 60), h = side(a.number("height"), 30);
  win.set_size(w, h);
  const double s = win.scale_factor().value_or(1.0);
  auto at = win.outer_position();
  if (!at) return kNull;
  auto monitor = win.current_monitor();
  if (!monitor) return kNull;
  Point to = clamp_onto_monitor(*at, to_physical(w, s), to_physical(h, s), *monitor);
  if (to.x != at->x || to.y != at->y) win.set_position_physical(to.x, to.y);
  return kNull;
}

Outcome cmd_move_window(CallContext& ctx, const Args& a) {
  Window& win = *ctx.window;
  const double x = coordinate(a.number("x")), y = coordinate(a.number("y"));
  // A place that leaves the window on no monitor at all (a stored position from a screen that is
  // gone, or a wild number) would lose it for good: it goes onto the nearest monitor instead.
  // Half off a monitor is the user's choice and stays.
  const std::vector<Rect> monitors = win.monitors();
  const double s = win.scale_factor().value_or(1.0);
  const Point at{to_physical(x, s), to_physical(y, s)};
  const Size size = win.outer_size().value_or(Size{1, 1});
  const bool on_some = std::any_of(monitors.begin(), monitors.end(),
                                   [&](const Rect& m) { return overlaps(at, size, m); });
  if (monitors.empty() || on_some) {
    win.set_position_logical(x, y);
    return kNull;
  }
  const Rect& nearest = *std::min_element(monitors.begin(), monitors.end(), [&](const Rect& l, const Rect& r) {
    return distance_to(at, l) < distance_to(at, r);
  });
  const auto limit = [](uint32_t v) { return static_cast<int32_t>(std::min<uint32_t>(v, INT32_MAX)); };
  const Point to = clamp_onto_monitor(at, limit(size.width), limit(size.height), nearest);
  win.set_position_physical(to.x, to.y);
  return kNull;
}

Outcome cmd_get_bounds(CallContext& ctx, const Args&) {
  Window& win = *ctx.window;
  const double s = win.scale_factor().value_or(1.0);
  const Point at = win.outer_position().value_or(Point{});
  const Size size = win.outer_size().value_or(Size{});
  return Json{{"x", number_or_null(at.x / s)},
              {"y", number_or_null(at.y / s)},
              {"w", number_or_null(size.width / s)},
              {"h", number_or_null(size.height / s)}};
}

Outcome cmd_cursor_inside(CallContext& ctx, const Args&) {
  auto cursor = ctx.app.desktop().cursor.position();
  if (!cursor) return true;
  auto at = ctx.window->outer_position();
  auto size = ctx.window->outer_size();
  if (!at || !size) return true;
  return point_in_window(*cursor, *at, *size);
}

Outcome cmd_show_window(CallContext& ctx, const Args&) {
  ctx.window->show();
  return kNull;
}

Outcome cmd_hide_window(CallContext& ctx, const Args&) {
  ctx.window->hide();
  return kNull;
}

Outcome cmd_start_drag(CallContext& ctx, const Args&) {
  ctx.window->start_dragging();
  return kNull;
}

Outcome cmd_win_minimize(CallContext& ctx, const Args&) {
  ctx.window->minimize();
  return kNull;
}

Outcome cmd_win_toggle_maximize(CallContext& ctx, const Args&) {
  if (ctx.window->is_maximized().value_or(false)) ctx.window->unmaximize();
  else ctx.window->maximize();
  return kNull;
}

Outcome cmd_show_self(CallContext& ctx, const Args&) {
  ctx.window->show();
  ctx.window->set_focus();
  return kNull;
}

Outcome cmd_open_dashboard(CallContext& ctx, const Args& a) {
  Window* dash = ctx.app.window_by_label("dashboard");
  if (!dash) return kNull;
  bring_forward(*dash);
  ctx.app.emit_to_all("go-tab", a.string("tab"));
  return kNull;
}

Outcome cmd_close_dashboard(CallContext& ctx, const Args&) {
  if (Window* dash = ctx.app.window_by_label("dashboard")) dash->hide();
  return kNull;
}

Outcome cmd_set_overlay_aot(CallContext& ctx, const Args& a) {
  if (Window* pill = ctx.app.window_by_label("main")) pill->set_always_on_top(a.boolean("on"));
  return kNull;
}

Outcome cmd_launched_minimized(CallContext& ctx, const Args&) {
  // Pages loaded again after their process ended start as at login: the windows stay as they were.
  if (ctx.app.pages_reloaded()) return true;
  for (const std::string& arg : ctx.app.args())
    if (arg == "--minimized") return true;
  return false;
}

Outcome cmd_quit_app(CallContext& ctx, const Args&) {
  ctx.app.exit_app(0);
  return kNull;
}

}  // namespace fern
