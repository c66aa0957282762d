/*
 * Drives the tray, hotkey, idle and active-app handlers directly and checks what they asked of a
 * fake program. Each test sets the answers the fakes will give, calls one handler or command body,
 * then compares the recorded events, window calls and error texts. Handlers reach everything
 * through the app: windows by label, and the tray, hotkeys and icon pixels through its desktop
 * facilities, so a test must fill those in before the call. Lines printed for the user are checked
 * by capturing the error stream around the call.
 */
#include "desktop/desktop_integration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.h"

namespace fern {
namespace {

using testing::FakeApp;
using testing::FakeHotkeys;
using testing::FakeWindow;

// The program with both windows, whose every step reports failure: the handlers must go on with
// the next one regardless.
struct Program {
  Program() {
    pill.steps_succeed = dash.steps_succeed = false;
    // The app keeps plain pointers to this object's own windows, so a copied or moved Program
    // would still point at the old ones. Tests build it in place and replace the list to take a
    // window away.
    app.windows = {&pill, &dash};
  }
  // Events as "name payload", the payload left out when null.
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    // Payloads are dumped as JSON, so a string keeps its quotes: go-tab with the string overview
    // becomes go-tab "overview".
    for (const auto& [name, payload] : app.events) out.push_back(name + (payload.is_null() ? "" : " " + payload.dump()));
    return out;
  }
  // Declared before the app, so the windows are destroyed after it and its pointers hold for its
  // whole life.
  FakeWindow pill{"main"}, dash{"dashboard"};
  FakeApp app;
};

// Calls a synchronous body without the dispatcher, so no argument kinds are checked on the way and
// a thrown error would reach the test. The window is a throwaway: what a body does to it cannot be
// seen by the caller.
Outcome run(SyncBody body, FakeApp& app, const Json& args = Json::object()) {
  FakeWindow window;
  CallContext ctx{app, &window, "main"};
  return body(ctx, Args::viewing(args));
}

TEST(TrayMenu, ItemsInOrderWithTheirTexts) {
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& item : tray_menu_items()) got.emplace_back(item.id, item.text);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"open", "Open Fernstroll"},
                     {"toggle", "Show / hide pill (persistence)"},
                     {"quit", "Quit Fernstroll"}}));
  // The three escaped bytes are an em dash in UTF-8, spelled out so the source file's encoding
  // cannot alter them.
  EXPECT_EQ(kTrayTooltip, "Fernstroll \xe2\x80\x94 go outside");
}

TEST(TrayMenu, OpenBringsTheDashboardForwardOnOverview) {
  Program p;
  on_tray_menu_event(p.app, "open");
  // All three calls must appear although each reports failure; a handler that stopped at the first
  // refusal would leave only "show".
  EXPECT_EQ(p.dash.calls, (std::vector<std::string>{"show", "unminimize", "set_focus"}));
  EXPECT_EQ(p.events(), (std::vector<std::string>{R"(go-tab "overview")"}));

  // With no dashboard window to raise, the event still goes out.
  Program without;
  without.app.windows = {&without.pill};
  on_tray_menu_event(without.app, "open");
  EXPECT_EQ(without.events(), (std::vector<std::string>{R"(go-tab "overview")"}));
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
  // One mouse click arrives as a press and a release. Acting on both would flip the pill twice and
  // leave it as it was, so only the left button's release counts.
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
    Program p;
    on_tray_icon_event(p.app, c.event);
    EXPECT_EQ(p.events(), c.toggles ? std::vector<std::string>{"persist-toggle"}
                                    : std::vector<std::string>{});
  }
  Program p;
  on_tray_menu_event(p.app, "toggle");
  on_tray_menu_event(p.app, "Toggle");  // ids compare byte for byte
  EXPECT_EQ(p.events(), (std::vector<std::string>{"persist-toggle"}));
  // The handler only sends the event and leaves the window alone; hiding or showing here as well
  // would compete with the page's own flip.
  EXPECT_TRUE(p.pill.calls.empty());
}

TEST(TrayMenu, QuitAsksThePagesThenExitsOnItsOwn) {
  Program p;
  // The exit comes after this delay whether or not a page responds. Zero keeps the test short, but
  // the exit may still arrive from another thread, hence the wait below.
  p.app.desktop().quit_fallback_delay = std::chrono::milliseconds(0);
  on_tray_menu_event(p.app, "quit");
  on_tray_menu_event(p.app, "quit");
  EXPECT_EQ(p.events(), (std::vector<std::string>{"quit-requested", "quit-requested"}));
  ASSERT_TRUE(p.app.wait_for_exits(2));
  EXPECT_EQ(p.app.exit_codes, (std::vector<int>{0, 0}));  // the shell lets only the first one through
}

TEST(GlobalShortcut, PressesActAndReleasesDoNot) {
  struct Case {
    const char* name;
    Hotkey hotkey;
    bool pressed;
    std::optional<bool> visible;
    std::vector<std::string> events;
    std::vector<std::string> pill_calls;
    // Last and with a default, so that rows which do not care about the iconified state can leave
    // it out.
    std::optional<bool> minimized = false;
  };
  // The toggle hides unless the pill is known to be hidden or known to be iconified. With visible
  // true, minimized true gives "show", while minimized unknown gives "hide". The last row adds
  // Shift to the same letter and must match nothing, so modifiers are compared exactly.
  const std::vector<Case> cases = {
      {"G press stands up", kStandUpHotkey, true, true, {"stand-up"}, {}},
      {"G release", kStandUpHotkey, false, true, {}, {}},
      {"H on a shown pill hides it", kTogglePillHotkey, true, true, {}, {"hide"}},
      {"H on a hidden pill shows it", kTogglePillHotkey, true, false, {}, {"show"}},
      {"H on an iconified pill brings it back", kTogglePillHotkey, true, true, {}, {"show"}, true},
      {"H when visibility is unknown hides", kTogglePillHotkey, true, std::nullopt, {}, {"hide"}},
      {"H when only the iconified state is unknown hides", kTogglePillHotkey, true, true, {}, {"hide"}, std::nullopt},
      {"H release", kTogglePillHotkey, false, false, {}, {}},
      {"another combination", Hotkey{kModCtrl | kModAlt | kModShift, 'h'}, true, true, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    p.pill.visible = c.visible;
    p.pill.minimized = c.minimized;
    on_global_shortcut(p.app, c.hotkey, c.pressed);
    EXPECT_EQ(p.events(), c.events);
    EXPECT_EQ(p.pill.calls, c.pill_calls);
  }
  Program no_pill;
  no_pill.app.windows = {&no_pill.dash};
  on_global_shortcut(no_pill.app, kTogglePillHotkey, true);  // nothing to do, nothing breaks
  EXPECT_TRUE(no_pill.events().empty());
}

TEST(DesktopProbes, BodiesPassTheAnswersOnAndNothingFoundIsNeutral) {
  FakeApp app;
  // Untouched fakes answer 0, an empty name and no icon, and these must come back as plain
  // answers. A rejection here would make std::get throw and fail the test.
  EXPECT_EQ(std::get<Json>(run(cmd_get_idle_secs, app)), 0);
  EXPECT_EQ(std::get<Json>(run(cmd_get_active_app, app)), "");
  EXPECT_EQ(std::get<Json>(run(cmd_get_app_icon, app)), nullptr);

  app.system.idle = 754;
  app.system.app = "firefox-esr";
  app.system.app_icon = AppIcon{"firefox-esr", "data:image/png;base64,AA=="};
  EXPECT_EQ(std::get<Json>(run(cmd_get_idle_secs, app)), 754);
  EXPECT_EQ(std::get<Json>(run(cmd_get_active_app, app)), "firefox-esr");
  EXPECT_EQ(std::get<Json>(run(cmd_get_app_icon, app)),
            (Json{{"exe", "firefox-esr"}, {"icon", "data:image/png;base64,AA=="}}));
}

TEST(EnableHotkeys, WithoutX11OnlySwitchingOffSucceeds) {
  // This app has no hotkeys object, which is how a session without X11 looks to the command.
  // Switching off then has nothing to undo and succeeds.
  FakeApp app;
  EXPECT_EQ(std::get<Json>(run(cmd_enable_hotkeys, app, Json{{"on", false}})), nullptr);
  auto refused = run(cmd_enable_hotkeys, app, Json{{"on", true}});
  ASSERT_TRUE(std::holds_alternative<Rejection>(refused));
  EXPECT_EQ(std::get<Rejection>(refused).text, "global hotkeys need an X11 display");
}

TEST(EnableHotkeys, RegistersInOrderAndReportsTheFirstFailure) {
  struct Case {
    const char* name;
    bool on;
    std::set<char> taken;
    std::optional<std::string> answer;
    std::vector<std::string> calls;
    std::set<char> registered;
  };
  // Every row starts by dropping what was held, even when switching on. A failure on H does not
  // roll G back: with h taken, the answer names Ctrl+Alt+H and g stays registered.
  const std::vector<Case> cases = {
      {"off only drops", false, {}, std::nullopt, {"unregister all"}, {}},
      {"on takes both",
       true,
       {},
       std::nullopt,
       {"unregister all", "register Ctrl+Alt+G", "register Ctrl+Alt+H"},
       {'g', 'h'}},
      {"G taken: H is not tried",
       true,
       {'g'},
       "Ctrl+Alt+G is taken",
       {"unregister all", "register Ctrl+Alt+G"},
       {}},
      {"H taken: G stays",
       true,
       {'h'},
       "Ctrl+Alt+H is taken",
       {"unregister all", "register Ctrl+Alt+G", "register Ctrl+Alt+H"},
       {'g'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHotkeys fake;
    fake.taken = c.taken;
    EXPECT_EQ(enable_hotkeys(fake, c.on), c.answer);
    EXPECT_EQ(fake.calls, c.calls);
    EXPECT_EQ(fake.registered, c.registered);
  }
}

TEST(EnableHotkeys, CallingAgainWithTrueReRegisters) {
  FakeHotkeys fake;
  ASSERT_EQ(enable_hotkeys(fake, true), std::nullopt);
  // The fake refuses a letter it already holds, so this second call succeeds only because the old
  // registrations are dropped first.
  EXPECT_EQ(enable_hotkeys(fake, true), std::nullopt);
  EXPECT_EQ(fake.registered, (std::set<char>{'g', 'h'}));
}

TEST(EnableHotkeys, TheCommandRejectsWithTheGrabError) {
  FakeApp app;
  auto owned = std::make_unique<FakeHotkeys>();
  // Set before the move below, after which the facilities own the object and this pointer is
  // empty.
  owned->taken = {'h'};
  app.desktop().hotkeys = std::move(owned);
  ::testing::internal::CaptureStderr();
  auto refused = run(cmd_enable_hotkeys, app, Json{{"on", true}});
  ASSERT_TRUE(std::holds_alternative<Rejection>(refused));
  EXPECT_EQ(std::get<Rejection>(refused).text, "Ctrl+Alt+H is taken");
  // Switching off between the two failures does not make the same message be printed again: the
  // captured text below still holds one line.
  EXPECT_EQ(std::get<Json>(run(cmd_enable_hotkeys, app, Json{{"on", false}})), nullptr);
  // Applied again (each settings change does): rejected again, said only the first time.
  EXPECT_TRUE(std::holds_alternative<Rejection>(run(cmd_enable_hotkeys, app, Json{{"on", true}})));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Fernstroll: global hotkey: Ctrl+Alt+H is taken\n");
}

TEST(BuildTray, NeedsTheIconThenHandsTheMenuToTheTray) {
  Program p;
  EXPECT_EQ(build_tray(p.app), "no default window icon");
  // Without pixels the build stops before the tray is asked for, so the fake holds no
  // configuration.
  EXPECT_FALSE(p.app.system.tray.has_value());

  // 4 by 4 pixels of 4 bytes each, 64 bytes in all. The facilities and the tray configuration hold
  // only a pointer to them, so this vector must outlive both uses.
  const std::vector<uint8_t> rgba(4 * 4 * 4, 0xff);
  DesktopFacilities& d = p.app.desktop();
  d.tray_rgba = rgba.data();
  d.tray_width = d.tray_height = 4;
  EXPECT_EQ(build_tray(p.app), std::nullopt);
  ASSERT_TRUE(p.app.system.tray.has_value());
  // Refers to the configuration inside the fake, which the second build_tray below replaces; its
  // fields and callbacks are therefore checked before that.
  TrayConfig& tray = *p.app.system.tray;
  EXPECT_EQ(tray.id, "com.fernstroll.app");
  EXPECT_EQ(tray.title, "Fernstroll");
  EXPECT_EQ(tray.tooltip, kTrayTooltip);
  EXPECT_EQ(tray.items.size(), tray_menu_items().size());
  EXPECT_EQ(tray.rgba, rgba.data());

  // The tray's callbacks reach the program's handlers.
  tray.on_menu("toggle");
  tray.on_icon({TrayIconEventKind::Click, TrayButton::Left, TrayButtonState::Released});
  EXPECT_EQ(p.events(), (std::vector<std::string>{"persist-toggle", "persist-toggle"}));

  // The flag in front decides how a failure ends: false hands the text back as an error, true, as
  // in the next test, prints it and lets the program go on.
  p.app.system.tray_failure = TrayFailure{false, "tray: cannot create the menu"};
  EXPECT_EQ(build_tray(p.app), "tray: cannot create the menu");
}

TEST(BuildTray, WithoutASessionBusTheProgramRunsOnAndSaysWhyOnce) {
  Program p;
  const std::vector<uint8_t> rgba(4 * 4 * 4, 0xff);
  DesktopFacilities& d = p.app.desktop();
  d.tray_rgba = rgba.data();
  d.tray_width = d.tray_height = 4;

  p.app.system.tray_failure = TrayFailure{true, "no session bus: Could not connect"};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(build_tray(p.app), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Fernstroll: running without a tray icon: no session bus: Could not connect\n");

  // A bus that closes later takes the tray with it, and that is said too.
  p.app.system.tray_failure.reset();
  EXPECT_EQ(build_tray(p.app), std::nullopt);
  ::testing::internal::CaptureStderr();
  // Played by hand through the callback that build_tray left in the configuration; the fake never
  // calls it itself.
  p.app.system.tray->on_gone("the session bus closed");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Fernstroll: running without a tray icon: the session bus closed\n");
  EXPECT_TRUE(p.events().empty());
}

}  // namespace
}  // namespace fern
