// What the program needs of a top-level window. Geometry is in physical pixels unless a name says
// logical; each operation reports whether it worked, each query its value or nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry.h"
#include "window_shape.h"

namespace fern {

class Window {
 public:
  virtual ~Window() = default;
  virtual std::string_view label() const = 0;
  virtual std::optional<std::string> title() = 0;

  virtual bool set_size(double width, double height) = 0;  // client area, logical
  virtual bool set_position_physical(int32_t x, int32_t y) = 0;
  virtual bool set_position_logical(double x, double y) = 0;
  virtual std::optional<double> scale_factor() = 0;
  virtual std::optional<Point> outer_position() = 0;
  virtual std::optional<Size> outer_size() = 0;
  virtual std::optional<Rect> current_monitor() = 0;
  // Every monitor of the window's screen, physical; empty when the display cannot say.
  virtual std::vector<Monitor> monitors() = 0;
  // The window's own minimum size gives way where it is larger than `most` (physical), so the
  // window can be made to fit a small monitor; it comes back as far as a larger `most` allows.
  virtual bool allow_size(Size most) = 0;
  // The window's place, size, state or scale changed and has stayed so for a moment (a window
  // manager's move comes as several steps): calls `settled` on the UI thread, with the weightiest
  // kind among the changes: only its place or size (Own), its state (State: shown, hidden,
  // iconified, maximized or full-screen, or back from one of these), or its scale (Scale). One
  // handler; a second replaces the first.
  enum class Change { Own, State, Scale };
  virtual void on_settled(std::function<void(Change)> settled) = 0;

  virtual bool show() = 0;
  virtual bool hide() = 0;
  virtual std::optional<bool> is_visible() = 0;
  // Iconified by the program or the window manager (such a window may still count as visible).
  virtual std::optional<bool> is_minimized() = 0;
  virtual bool minimize() = 0;
  virtual bool unminimize() = 0;
  virtual bool maximize() = 0;
  virtual bool unmaximize() = 0;
  virtual std::optional<bool> is_maximized() = 0;
  virtual bool set_focus() = 0;
  virtual std::optional<bool> is_focused() = 0;
  virtual bool start_dragging() = 0;  // a system move-drag; the primary button must be down
  virtual bool set_always_on_top(bool on) = 0;
  // What the page drew, in logical pixels: a transparent window keeps only that where nothing
  // composites the screen, for its look and its input. False for a window that is not transparent.
  virtual bool set_drawn_area(std::vector<DrawnBox> boxes) = 0;
};

}  // namespace fern
