// Test doubles for the window interface and the running program.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app.h"
#include "platform/window.h"

namespace fern::testing {

// Geometry as the system would report it; every call is recorded.
class FakeWindow : public Window {
 public:
  explicit FakeWindow(std::string label = "main") : label_(std::move(label)) {}
  std::string_view label() const override { return label_; }

  bool set_size(double w, double h) override {
    calls.push_back("set_size");
    size_set = {w, h};
    return true;
  }
  bool set_position_physical(int32_t x, int32_t y) override {
    calls.push_back("set_position_physical");
    moved_to = Point{x, y};
    return true;
  }
  bool set_position_logical(double x, double y) override {
    calls.push_back("set_position_logical");
    logical_move = {x, y};
    return true;
  }
  std::optional<double> scale_factor() override { return scale; }
  std::optional<Point> outer_position() override { return position; }
  std::optional<Size> outer_size() override { return size; }
  std::optional<Rect> current_monitor() override { return monitor; }
  bool show() override { return record("show"); }
  bool hide() override { return record("hide"); }
  std::optional<bool> is_visible() override { return true; }
  bool minimize() override { return record("minimize"); }
  bool unminimize() override { return record("unminimize"); }
  bool maximize() override { return record("maximize"); }
  bool unmaximize() override { return record("unmaximize"); }
  std::optional<bool> is_maximized() override { return maximized; }
  bool set_focus() override { return record("set_focus"); }
  bool start_dragging() override { return record("start_dragging"); }
  bool set_always_on_top(bool on) override { return record(on ? "aot_on" : "aot_off"); }

  std::optional<double> scale = 1.0;
  std::optional<Point> position = Point{0, 0};
  std::optional<Size> size = Size{100, 100};
  std::optional<Rect> monitor = Rect{0, 0, 1920, 1080};
  std::optional<bool> maximized = false;
  std::optional<std::pair<double, double>> size_set, logical_move;
  std::optional<Point> moved_to;
  std::vector<std::string> calls;

 private:
  bool record(const char* what) {
    calls.push_back(what);
    return true;
  }
  std::string label_;
};

class FakeApp : public App {
 public:
  void emit_to_all(std::string_view event, const Json& payload) override {
    events.emplace_back(std::string(event), payload);
  }
  Window* window_by_label(std::string_view label) override {
    for (FakeWindow* w : windows)
      if (w->label() == label) return w;
    return nullptr;
  }
  void exit_app(int code) override { exit_codes.push_back(code); }
  void exit_cleanup() override {}
  const std::vector<std::string>& args() const override { return argv; }

  std::vector<FakeWindow*> windows;
  std::vector<std::pair<std::string, Json>> events;
  std::vector<int> exit_codes;
  std::vector<std::string> argv{"/usr/bin/fernstroll"};
};

// Where the fake pointer is; nullopt makes the query fail.
inline std::optional<Point> fake_cursor;
// The fake screen's monitors; none means the display could not say.
inline std::vector<Rect> fake_monitors;

}  // namespace fern::testing
