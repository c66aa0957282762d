/*
 * Calls the tray and shortcut handlers with a recording app and compares what they did to it. The
 * handlers see only the App interface: they emit events, look windows up by label and ask for an
 * exit, and the fakes store the events, exits and main window steps as plain lists. An exit may
 * arrive after the quit handler has returned, which is why the app has a lock and a condition
 * variable to wait on.
 */
#include "desktop_integration.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window.h"

namespace fern {
namespace {

// Answers geometry questions with fixed values and records the calls that change how the window is
// shown, in order. Sizing, moving and dragging succeed without leaving a trace.
class RecordingWindow : public Window {
 public:
  explicit RecordingWindow(std::string label) : label_(std::move(label)) {}
  std::string_view label() const override { return label_; }
  bool set_size(double, double) override { return true; }
  bool set_position_physical(int32_t, int32_t) override { return true; }
  bool set_position_logical(double, double) override { return true; }
  std::optional<double> scale_factor() override { return 1.0; }
  std::optional<Point> outer_position() override { return Point{}; }
  std::optional<Size> outer_size() override { return Size{}; }
  std::optional<Rect> current_monitor() override { return Rect{}; }
  bool show() override { return note("show"); }
  bool hide() override { return note("hide"); }
  std::optional<bool> is_visible() override { return visible; }
  bool minimize() override { return note("minimize"); }
  bool unminimize() override { return note("unminimize"); }
  bool maximize() override { return note("maximize"); }
  bool unmaximize() override { return note("unmaximize"); }
  std::optional<bool> is_maximized() override { return false; }
  bool set_focus() override { return note("set_focus"); }
  bool start_dragging() override { return true; }
  bool set_always_on_top(bool) override { return true; }

  // Set by a test to steer the pill toggle; an empty value means visibility is unknown. Calling
  // show or hide does not change it.
  std::optional<bool> visible = true;
  std::vector<std::string> calls;

 private:
  // Every step fails: the handlers must go on with the next one regardless.
  bool note(const char* what) {
    calls.push_back(what);
    return false;
  }
  std::string label_;
};

// Starts with both windows, "main" being the pill. It owns them, so a pointer from window_by_label
// is valid only until drop removes that label.
class RecordingApp : public App {
 public:
  RecordingApp() {
    windows_["main"] = std::make_unique<RecordingWindow>("main");
    windows_["dashboard"] = std::make_unique<RecordingWindow>("dashboard");
  }
  void emit_to_all(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mu_);
    // A null payload records the bare name. Otherwise the JSON text follows a space, so the string
    // overview is recorded as go-tab "overview", quotes included.
    events.push_back(std::string(event) + (payload.is_null() ? "" : " " + payload.dump()));
  }
  Window* window_by_label(std::string_view label) override {
    auto it = windows_.find(std::string(label));
    // Null is the answer for a dropped window, and the handlers have to cope with it.
    return it == windows_.end() ? nullptr : it->second.get();
  }
  void exit_app(int code) override {
    std::lock_guard lock(mu_);
    exits.push_back(code);
    cv_.notify_all();
  }
  void exit_cleanup() override {}
  const std::vector<std::string>& args() const override { return args_; }

  // Throws for a label that was dropped, unlike window_by_label.
  RecordingWindow& window(const std::string& label) { return *windows_.at(label); }
  void drop(const std::string& label) { windows_.erase(label); }
  // The condition is checked before sleeping, so an exit that came earlier is not missed. The
  // five-second limit turns a missing exit into a failed test instead of a hang.
  bool wait_for_exits(size_t n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return exits.size() >= n; });
  }

  std::vector<std::string> events;
  std::vector<int> exits;

 private:
  std::map<std::string, std::unique_ptr<RecordingWindow>> windows_;
  std::vector<std::string> args_;
  std::mutex mu_;
  std::condition_variable cv_;
};

// Order counts in this comparison. The ids are the strings on_tray_menu_event receives in the
// tests below.
TEST(TrayMenu, ItemsInOrderWithTheirTexts) {
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& item : tray_menu_items()) got.emplace_back(item.id, item.text);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"open", "Open Fernstroll"},
                     {"toggle", "Show / hide pill (persistence)"},
                     {"quit", "Quit Fernstroll"}}));
  EXPECT_EQ(kTrayTooltip, "Fernstroll \xe2\x80\x94 go outside");
}

TEST(TrayMenu, OpenBringsTheDashboardForwardOnOverview) {
  RecordingApp app;
  on_tray_menu_event(app, "open");
  // All three steps must appear although each one reports failure to the handler.
  EXPECT_EQ(app.window("dashboard").calls,
            (std::vector<std::string>{"show", "unminimize", "set_focus"}));
  EXPECT_EQ(app.events, (std::vector<std::string>{R"(go-tab "overview")"}));

  RecordingApp without;
  // Without a dashboard there is nothing to bring forward, but the event still has to go out.
  without.drop("dashboard");
  on_tray_menu_event(without, "open");
  EXPECT_EQ(without.events, (std::vector<std::string>{R"(go-tab "overview")"}));
}

TEST(TrayMenu, ToggleAndLeftClickAskTheDashboardToFlipThePill) {
  struct Case {
    const char* name;
    TrayIconEvent event;
    bool toggles;
  };
  using K = TrayIconEventKind;
  using B = TrayButton;
  using S = TrayButtonState;
  // Only the release of a left click toggles. If the press counted too, one click would flip the
  // pill twice and leave it as it was.
  const std::vector<Case> cases = {
      {"left release", {K::Click, B::Left, S::Released}, true},
      {"left press", {K::Click, B::Left, S::Pressed}, false},
      {"right release", {K::Click, B::Right, S::Released}, false},
      {"middle release", {K::Click, B::Middle, S::Released}, false},
      {"double click", {K::DoubleClick, B::Left, S::Released}, false},
      {"pointer enter", {K::Enter, B::Left, S::Released}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingApp app;
    on_tray_icon_event(app, c.event);
    EXPECT_EQ(app.events, c.toggles ? std::vector<std::string>{"persist-toggle"}
                                    : std::vector<std::string>{});
  }
  RecordingApp app;
  on_tray_menu_event(app, "toggle");
  on_tray_menu_event(app, "Toggle");  // ids compare byte for byte
  EXPECT_EQ(app.events, (std::vector<std::string>{"persist-toggle"}));
  // The tray handler only sends the event and leaves the pill's window untouched.
  EXPECT_TRUE(app.window("main").calls.empty());
}

TEST(TrayMenu, QuitAsksThePagesThenExitsOnItsOwn) {
  RecordingApp app;
  on_tray_menu_event(app, "quit");
  on_tray_menu_event(app, "quit");
  EXPECT_EQ(app.events, (std::vector<std::string>{"quit-requested", "quit-requested"}));
  // The exits are compared only after both have arrived, since they need not have happened when
  // the handler returns.
  ASSERT_TRUE(app.wait_for_exits(2));
  EXPECT_EQ(app.exits, (std::vector<int>{0, 0}));  // the shell lets only the first one through
}

TEST(GlobalShortcut, PressesActAndReleasesDoNot) {
  struct Case {
    const char* name;
    Hotkey hotkey;
    bool pressed;
    std::optional<bool> visible;
    std::vector<std::string> events;
    std::vector<std::string> pill_calls;
  };
  // An unknown visibility is treated as shown, so the pill gets hidden. The last row holds Ctrl,
  // Alt and Shift with h and must match neither shortcut, so modifiers have to agree exactly.
  const std::vector<Case> cases = {
      {"G press stands up", kStandUpHotkey, true, true, {"stand-up"}, {}},
      {"G release", kStandUpHotkey, false, true, {}, {}},
      {"H on a shown pill hides it", kTogglePillHotkey, true, true, {}, {"hide"}},
      {"H on a hidden pill shows it", kTogglePillHotkey, true, false, {}, {"show"}},
      {"H when visibility is unknown hides", kTogglePillHotkey, true, std::nullopt, {}, {"hide"}},
      {"H release", kTogglePillHotkey, false, false, {}, {}},
      {"another combination", Hotkey{kModCtrl | kModAlt | kModShift, 'h'}, true, true, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingApp app;
    app.window("main").visible = c.visible;
    on_global_shortcut(app, c.hotkey, c.pressed);
    EXPECT_EQ(app.events, c.events);
    EXPECT_EQ(app.window("main").calls, c.pill_calls);
  }
  RecordingApp no_pill;
  no_pill.drop("main");
  on_global_shortcut(no_pill, kTogglePillHotkey, true);  // nothing to do, nothing breaks
  EXPECT_TRUE(no_pill.events.empty());
}

}  // namespace
}  // namespace fern
