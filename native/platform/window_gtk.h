// Window operations on a GTK 3 top-level window under X11.
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>

#include "window.h"
#include "window_placement.h"

namespace fern {

// How a window lets the desktop show beside what its page drew.
enum class SeeThrough {
  No,
  // Its empty pixels are transparent: a compositor blends them with what lies below, and where
  // nothing composites the screen the window is cut to the drawing.
  Blended,
  // Its pixels are opaque and the window is always cut to the drawing.
  CutOut,
};

class GtkWindowAdapter final : public Window {
 public:
  // fixed_size: the window is not resizable by the user, so its size follows `content`'s request.
  // geometry, hints: the window's size hints. keeps_place: once the window has a place, it tells the
  // window manager so, and goes back there whenever it shows again.
  GtkWindowAdapter(std::string label, GtkWindow* window, GtkWidget* content, bool fixed_size, SeeThrough see_through,
                   GdkGeometry geometry, GdkWindowHints hints, bool keeps_place);
  ~GtkWindowAdapter() override;
  GtkWindowAdapter(const GtkWindowAdapter&) = delete;
  GtkWindowAdapter& operator=(const GtkWindowAdapter&) = delete;

  std::string_view label() const override { return label_; }
  std::optional<std::string> title() override;
  bool set_size(double width, double height) override;
  bool set_position_physical(int32_t x, int32_t y) override;
  bool set_position_logical(double x, double y) override;
  std::optional<double> scale_factor() override;
  std::optional<Point> outer_position() override;
  std::optional<Size> outer_size() override;
  std::optional<Rect> current_monitor() override;
  std::vector<Monitor> monitors() override;
  bool allow_size(Size most) override;
  void on_settled(std::function<void(Change)> settled) override;
  bool show() override;
  bool hide() override;
  std::optional<bool> is_visible() override;
  std::optional<bool> is_minimized() override;
  bool minimize() override;
  bool unminimize() override;
  bool maximize() override;
  bool unmaximize() override;
  std::optional<bool> is_maximized() override;
  bool set_focus() override;
  std::optional<bool> is_focused() override;
  bool start_dragging() override;
  bool set_always_on_top(bool on) override;
  bool set_drawn_area(std::vector<DrawnBox> boxes) override;

  // The window manager offers the user only these (a GdkWMFunction set); call once realized. A
  // window offered no minimize never stays iconified.
  void offer_functions(GdkWMFunction functions);
  // Where the page hears of the window's moves: its outer position, physical, for each move the
  // page should hear of (not a spot the window manager picked at a map).
  void on_moved(std::function<void(Point)> moved) { moved_ = std::move(moved); }
  // The window moved or changed size.
  void note_configure();

  // The press a drag starts from (the page asks for the drag while the button is down).
  void note_button_press(const GdkEventButton& event);
  void note_button_release() { press_.held = false; }

 private:
  struct Press {
    bool held = false;
    guint button = 0;
    gint root_x = 0, root_y = 0;
    guint32 time = 0;
  };
  std::optional<Point> frame_origin();  // logical
  Size screen_extent();                 // logical: what all the monitors together span
  void follow(Placement::Step step);
  void note_map();
  void note_state(const GdkEventWindowState& event);
  void stop_settling();
  void apply_shape();
  // Every change of place, size, state or scale: the settled handler runs once they stop.
  void changed(Change change);
  // Reads where the window is and tells the page when it is a move to hear of.
  void read_place();

  std::string label_;
  GtkWindow* window_;
  GtkWidget* content_;
  bool fixed_size_;
  SeeThrough see_through_;
  Press press_;
  Placement placement_;
  guint settle_source_ = 0;
  std::vector<DrawnBox> drawn_;  // nothing until the page reports: nothing shows before it has drawn
  bool shaped_ = false;
  GdkGeometry geometry_;  // as told to the window manager
  GdkWindowHints hints_;
  bool keeps_place_;
  int min_width_ = 0, min_height_ = 0;  // the window's own minimum size, logical
  bool minimizable_ = true;
  std::function<void(Point)> moved_;
  std::function<void(Change)> settled_;
  guint quiet_source_ = 0;
  Change pending_ = Change::Own;  // the weightiest change since the window was last looked at
};

// The pointer's position on the screen, physical.
std::optional<Point> cursor_position();

}  // namespace fern
