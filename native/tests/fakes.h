// Test doubles for the window and desktop interfaces and the running program.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app.h"
#include "desktop/desktop_integration.h"
#include "manifest.h"
#include "platform/window.h"

namespace fern::testing {

// The compiled-in configuration, built once for the tests that read it.
inline const Manifest& test_manifest() {
  // Built on the first call; later calls share the same object, in whichever test file they are
  // made.
  static const Manifest m = build_manifest();
  return m;
}

// Geometry as the system would report it; every call is recorded.
class FakeWindow : public Window {
 public:
  explicit FakeWindow(std::string label = "main") : label_(std::move(label)) {}
  std::string_view label() const override { return label_; }
  std::optional<std::string> title() override { return window_title; }

  // The size, move and allow_size calls report success whatever steps_succeed says; that switch
  // acts only on operations that go through record().
  bool set_size(double w, double h) override {
    calls.push_back("set_size");
    size_set = {w, h};
    return true;
  }
  // The request is kept in moved_to either way. The reported position follows it only when
  // carries_out_moves is set, so a test can play a window manager that ignores moves.
  bool set_position_physical(int32_t x, int32_t y) override {
    calls.push_back("set_position_physical");
    moved_to = Point{x, y};
    if (carries_out_moves) position = moved_to;
    return true;
  }
  // Never changes the reported position, whatever carries_out_moves says.
  bool set_position_logical(double x, double y) override {
    calls.push_back("set_position_logical");
    logical_move = {x, y};
    return true;
  }
  std::optional<double> scale_factor() override { return scale; }
  std::optional<Point> outer_position() override { return position; }
  std::optional<Size> outer_size() override { return size; }
  std::optional<Rect> current_monitor() override { return monitor; }
  std::vector<Monitor> monitors() override {
    std::vector<Monitor> out;
    // With two screens and one work area, the second screen's work area is its whole rectangle.
    for (size_t i = 0; i < screens.size(); ++i) out.push_back({screens[i], i < work.size() ? work[i] : screens[i]});
    return out;
  }
  // Not added to calls; a test looks at the allowed field instead.
  bool allow_size(Size most) override {
    allowed = most;
    return true;
  }
  // Only stored: a test plays a settled window by calling the handler itself, and a later
  // registration replaces the earlier one.
  void on_settled(std::function<void(Change)> handler) override { settled = std::move(handler); }
  bool show() override { return record("show"); }
  bool hide() override { return record("hide"); }
  std::optional<bool> is_visible() override { return visible; }
  std::optional<bool> is_minimized() override { return minimized; }
  bool minimize() override { return record("minimize"); }
  bool unminimize() override { return record("unminimize"); }
  bool maximize() override { return record("maximize"); }
  bool unmaximize() override { return record("unmaximize"); }
  std::optional<bool> is_maximized() override { return maximized; }
  bool set_focus() override { return record("set_focus"); }
  std::optional<bool> is_focused() override { return focused; }
  bool start_dragging() override { return record("start_dragging"); }
  bool set_always_on_top(bool on) override { return record(on ? "aot_on" : "aot_off"); }
  bool set_drawn_area(std::vector<DrawnBox> boxes) override {
    // Kept before the result is decided, so the boxes can be checked even when the step reports
    // failure.
    drawn = std::move(boxes);
    return record("set_drawn_area");
  }

  // For this and the other optional answers below, an empty value plays a system that could not
  // say.
  std::optional<std::string> window_title = "Fernstroll";
  std::optional<double> scale = 1.0;
  std::optional<Point> position = Point{0, 0};
  std::optional<Size> size = Size{100, 100};
  std::optional<Rect> monitor = Rect{0, 0, 1920, 1080};
  std::vector<Rect> screens;  // none: the display could not say
  std::vector<Rect> work;     // each screen's work area; the whole screen where none is given
  std::optional<Size> allowed;
  std::function<void(Change)> settled;
  std::optional<bool> visible = true;
  std::optional<bool> minimized = false;
  std::optional<bool> maximized = false;
  std::optional<bool> focused = false;
  bool steps_succeed = true;  // false: every operation reports failure
  bool carries_out_moves = false;  // true: a physical move changes `position`, as a window manager that does it
  std::optional<std::pair<double, double>> size_set, logical_move;
  std::optional<Point> moved_to;
  std::vector<DrawnBox> drawn;
  std::vector<std::string> calls;

 private:
  // Notes the call before giving the result, so a refused step still shows in calls and the order
  // of attempts can be compared.
  bool record(const char* what) {
    calls.push_back(what);
    return steps_succeed;
  }
  std::string label_;
};

// The desktop's answers as set; the tray keeps the configuration it was created with.
class FakeDesktop : public IdleTime, public ForegroundApp, public Cursor, public Tray {
 public:
  int64_t idle_secs() override { return idle; }
  std::string name() override { return app; }
  std::optional<AppIcon> icon() override { return app_icon; }
  std::optional<Point> position() override { return cursor; }
  // Keeps the configuration even when it answers with a failure, so a value in tray means creation
  // was asked for, not that it worked.
  std::optional<TrayFailure> create(TrayConfig config) override {
    tray = std::move(config);
    return tray_failure;
  }

  int64_t idle = 0;
  std::string app;
  std::optional<AppIcon> app_icon;
  std::optional<Point> cursor = Point{0, 0};
  std::optional<TrayConfig> tray;
  std::optional<TrayFailure> tray_failure;
};

// Records calls; combinations listed in `taken` are held by "another program".
class FakeHotkeys : public GlobalHotkeys {
 public:
  std::vector<std::string> calls;
  std::set<char> taken;
  std::set<char> registered;

  // Refused attempts are recorded too. Combinations are told apart by their letter alone, so
  // Ctrl+Alt+H and Ctrl+Alt+Shift+H collide here. A letter this object already holds is refused
  // like a foreign one, which forces callers to unregister before registering again.
  std::optional<std::string> hotkey_register(const Hotkey& hk) override {
    calls.push_back("register " + hotkey_text(hk));
    if (taken.count(hk.key) || registered.count(hk.key)) return hotkey_text(hk) + " is taken";
    registered.insert(hk.key);
    return std::nullopt;
  }
  void hotkey_unregister_all() override {
    calls.push_back("unregister all");
    // Leaves taken as it is: letting go of one's own combinations does not free those of another
    // program.
    registered.clear();
  }
};

// Records what the program asked of it; events and exits may come from any thread.
class FakeApp : public App {
 public:
  // One object plays all four desktop roles. It is declared ahead of desktop_, so it exists before
  // desktop_ is built from it and is destroyed after it.
  FakeApp() : desktop_{system, system, system, system} {}

  void emit_to_all(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mu_);
    events.emplace_back(std::string(event), payload);
  }
  void emit_to(std::string_view label, std::string_view event, const Json& payload) override {
    std::lock_guard lock(mu_);
    targeted.push_back({std::string(label), std::string(event), payload});
  }
  void note_listener(std::string_view label, std::string_view event) override {
    std::lock_guard lock(mu_);
    listeners.push_back({std::string(label), std::string(event)});
  }
  Window* window_by_label(std::string_view label) override {
    // Takes no lock, so the list must be set before other threads use the app. The first window
    // with the label wins, and null means there is none.
    for (FakeWindow* w : windows)
      if (w->label() == label) return w;
    return nullptr;
  }
  // Only records the code and wakes wait_for_exits; the test process goes on, so a program that
  // asks twice is recorded twice.
  void exit_app(int code) override {
    std::lock_guard lock(mu_);
    exit_codes.push_back(code);
    exited_.notify_all();
  }
  void quit(std::function<void()> hand_over) override {
    std::lock_guard lock(mu_);
    // The hand-over is kept but not run; a test that wants its effect calls it.
    quits.push_back(std::move(hand_over));
  }
  const std::vector<std::string>& args() const override { return argv; }
  bool pages_reloaded() const override { return reloaded; }
  DesktopFacilities& desktop() override { return desktop_; }

  // Counts exits that came before the wait as well, because the condition is checked first.
  // Answers false after five seconds, so a missing exit fails the test and does not hang it.
  bool wait_for_exits(size_t n) {
    std::unique_lock lock(mu_);
    return exited_.wait_for(lock, std::chrono::seconds(5), [&] { return exit_codes.size() >= n; });
  }

  struct Targeted {
    std::string label, event;
    Json payload;
    // Lets a test compare the whole list of targeted events at once.
    bool operator==(const Targeted&) const = default;
  };

  FakeDesktop system;
  // Not owned: the test keeps the windows alive for as long as the app may look them up.
  std::vector<FakeWindow*> windows;
  // Written under the lock but read directly by tests, so read it only once no other thread can
  // still be adding.
  std::vector<std::pair<std::string, Json>> events;
  std::vector<Targeted> targeted;
  std::vector<std::pair<std::string, std::string>> listeners;  // (label, event) as the pages said them
  std::vector<int> exit_codes;
  std::vector<std::function<void()>> quits;  // each quit asked for, with its hand-over
  // As in a real command line, the program's own path comes first and its arguments follow.
  std::vector<std::string> argv{"/usr/bin/fernstroll"};
  bool reloaded = false;

 private:
  DesktopFacilities desktop_;
  std::mutex mu_;
  std::condition_variable exited_;
};

}  // namespace fern::testing
