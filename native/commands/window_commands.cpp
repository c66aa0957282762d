#include "commands/window_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "app.h"
#include "desktop/desktop_integration.h"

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

int64_t overlap(int64_t a, int64_t a_len, int64_t b, int64_t b_len) {
  return std::max<int64_t>(0, std::min(a + a_len, b + b_len) - std::max(a, b));
}

// Pixels of the window that lie on the monitor.
int64_t shared_area(Point at, Size size, const Rect& m) {
  return overlap(at.x, size.width, m.x, m.width) * overlap(at.y, size.height, m.y, m.height);
}

// Squared distance between the window and the monitor; 0 when they touch or overlap.
double distance_to(Point at, Size size, const Rect& m) {
  auto gap = [](double a, double a_len, double b, double b_len) {
    return a + a_len < b ? b - (a + a_len) : (b + b_len < a ? a - (b + b_len) : 0.0);
  };
  const double dx = gap(at.x, size.width, m.x, m.width), dy = gap(at.y, size.height, m.y, m.height);
  return dx * dx + dy * dy;
}

// The monitor that holds most of the window, or the one closest to it when none holds any.
const Monitor& nearest_monitor(Point at, Size size, const std::vector<Monitor>& monitors) {
  return *std::min_element(monitors.begin(), monitors.end(), [&](const Monitor& l, const Monitor& r) {
    const int64_t on_l = shared_area(at, size, l.area), on_r = shared_area(at, size, r.area);
    if (on_l != on_r) return on_l > on_r;
    return distance_to(at, size, l.area) < distance_to(at, size, r.area);
  });
}

// Whether every pixel of the window lies on some monitor: cut along the monitors' edges, each piece
// lies wholly on a monitor or wholly off all of them.
bool wholly_on(Point at, Size size, const std::vector<Monitor>& monitors) {
  const int64_t x0 = at.x, y0 = at.y, x1 = x0 + size.width, y1 = y0 + size.height;
  std::vector<int64_t> xs{x0, x1}, ys{y0, y1};
  for (const auto& [m, work] : monitors) {
    for (int64_t x : {int64_t{m.x}, int64_t{m.x} + m.width})
      if (x0 < x && x < x1) xs.push_back(x);
    for (int64_t y : {int64_t{m.y}, int64_t{m.y} + m.height})
      if (y0 < y && y < y1) ys.push_back(y);
  }
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
      if (xs[i] == xs[i + 1] || ys[j] == ys[j + 1]) continue;
      const bool on_one = std::any_of(monitors.begin(), monitors.end(), [&](const Monitor& on) {
        const Rect& m = on.area;
        return m.x <= xs[i] && xs[i + 1] <= int64_t{m.x} + m.width && m.y <= ys[j] && ys[j + 1] <= int64_t{m.y} + m.height;
      });
      if (!on_one) return false;
    }
  }
  return true;
}

int32_t extent(uint32_t v) { return static_cast<int32_t>(std::min<uint32_t>(v, INT32_MAX)); }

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
  ctx.window->set_size(side(a.number("width"), kPillMinWidth), side(a.number("height"), kPillMinHeight));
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
  // A place that leaves the window out of reach (a stored position from a screen that is gone, a
  // corner a window manager left showing, or a wild number) would lose it for good: it goes onto
  // the nearest monitor instead. Half off a monitor is the user's choice and stays.
  const std::vector<Monitor> monitors = win.monitors();
  const double s = win.scale_factor().value_or(1.0);
  const Point at{to_physical(x, s), to_physical(y, s)};
  Size size = win.outer_size().value_or(Size{1, 1});
  if (ctx.label == "main") {
    // The pill's place is restored before its first fit, while the window still has the size it
    // was created with (284 x 360); what shows is the fitted pill, 120 x 80 unless it holds more.
    size.width = std::min<uint32_t>(size.width, static_cast<uint32_t>(std::max(1, to_physical(kPillMinWidth, s))));
    size.height = std::min<uint32_t>(size.height, static_cast<uint32_t>(std::max(1, to_physical(kPillMinHeight, s))));
  }
  const auto to = within_reach(at, size, monitors, s) ? std::nullopt : reachable(at, size, monitors, Changed::Window, s);
  if (!to) {
    win.set_position_logical(x, y);
    return kNull;
  }
  win.set_position_physical(to->at.x, to->at.y);
  return kNull;
}

std::optional<Rect> work_area_near(Point at, Size size, const std::vector<Monitor>& monitors) {
  if (monitors.empty()) return std::nullopt;
  const Monitor& m = nearest_monitor(at, size, monitors);
  // A desktop that says nothing of its panels leaves the whole monitor.
  return m.work.width && m.work.height ? m.work : m.area;
}

bool within_reach(Point at, Size size, const std::vector<Monitor>& monitors, double scale) {
  const int64_t grip = std::max(1, to_physical(kGrip, scale));
  const int64_t need_w = std::clamp<int64_t>(size.width, 1, grip), need_h = std::clamp<int64_t>(size.height, 1, grip);
  return std::any_of(monitors.begin(), monitors.end(), [&](const Monitor& on) {
    const Rect& m = on.area;
    return overlap(at.x, size.width, m.x, m.width) >= need_w && overlap(at.y, size.height, m.y, m.height) >= need_h;
  });
}

std::optional<Reachable> reachable(Point at, Size size, const std::vector<Monitor>& monitors, Changed what, double scale) {
  if (monitors.empty() || wholly_on(at, size, monitors)) return std::nullopt;
  const Rect work = *work_area_near(at, size, monitors);
  const bool fits = size.width <= work.width && size.height <= work.height;
  if (what == Changed::Window && fits && within_reach(at, size, monitors, scale)) return std::nullopt;
  const Size to_size{std::min(size.width, work.width), std::min(size.height, work.height)};
  const Point to = clamp_onto_monitor(at, extent(to_size.width), extent(to_size.height), work);
  if (to.x == at.x && to.y == at.y && to_size.width == size.width && to_size.height == size.height)
    return std::nullopt;
  return Reachable{to, to_size};
}

void keep_reachable(Window& win, Changed what, Correction& last) {
  if (win.is_minimized().value_or(false) || win.is_maximized().value_or(false)) return;
  auto at = win.outer_position();
  auto size = win.outer_size();
  if (!at || !size) return;
  const Rect now{at->x, at->y, size->width, size->height};
  // The first look after a move tells whether the window manager carried it out; one that did not
  // would answer the next move as it did this one, so the window stays where it is kept.
  if (auto asked = std::exchange(last.asked, std::nullopt); asked && *asked != now) {
    last.stuck = now;
    return;
  }
  if (last.stuck && *last.stuck == now) return;
  last.stuck.reset();  // moved since by someone else: looked at afresh
  const std::vector<Monitor> monitors = win.monitors();
  if (auto room = work_area_near(*at, *size, monitors)) win.allow_size(Size{room->width, room->height});
  const double s = win.scale_factor().value_or(1.0);
  auto to = reachable(*at, *size, monitors, what, s);
  if (!to) return;
  if (to->size.width != size->width || to->size.height != size->height) win.set_size(to->size.width / s, to->size.height / s);
  if (to->at.x != at->x || to->at.y != at->y) win.set_position_physical(to->at.x, to->at.y);
  last.asked = Rect{to->at.x, to->at.y, to->size.width, to->size.height};
}

void keep_windows_on_monitors(App& app) {
  // The pill shows again where it was, so a hidden one is moved too; the dashboard is placed anew.
  const std::pair<const char*, bool> windows[] = {{"main", true}, {"dashboard", false}};
  for (const auto& [label, even_hidden] : windows) {
    Window* win = app.window_by_label(label);
    if (!win || (!even_hidden && !win->is_visible().value_or(false))) continue;
    Correction& last = app.desktop().corrections[label];
    last = {};
    keep_reachable(*win, Changed::Monitors, last);
  }
}

void keep_windows_reachable(App& app) {
  for (const char* label : {"main", "dashboard"}) {
    Window* win = app.window_by_label(label);
    if (!win) continue;
    win->on_settled([&app, win, label](Window::Change change) {
      run_guarded("keeping a window reachable", [&] {
        Correction& last = app.desktop().corrections[label];
        // Only the window's own moves go on from the last look: anything else may have changed
        // what the window manager does with it.
        if (change != Window::Change::Own) last = {};
        // A hidden window is placed again when it shows; a new scale moves every monitor's edges.
        if (!win->is_visible().value_or(false)) return;
        keep_reachable(*win, change == Window::Change::Scale ? Changed::Monitors : Changed::Window, last);
      });
    });
  }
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
