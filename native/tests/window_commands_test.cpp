#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "commands/window_commands.h"
#include "fakes.h"

namespace fern {
namespace {

using testing::FakeApp;
using testing::FakeWindow;

Json run(SyncBody body, FakeWindow& w, const Json& args = Json::object(), FakeApp* app = nullptr) {
  FakeApp local;
  FakeApp& a = app ? *app : local;
  CallContext ctx{a, &w, std::string(w.label())};
  return std::get<Json>(body(ctx, Args::viewing(args)));
}

TEST(Resize, EnforcesEachCommandsFloor) {
  struct Case {
    SyncBody body;
    double w, h, want_w, want_h;
  } cases[] = {
      {cmd_resize, 10, 10, 120, 80},           {cmd_resize_on_monitor, 10, 10, 60, 30},
      {cmd_resize, 300.5, 90, 300.5, 90},      {cmd_resize_on_monitor, 61, 31, 61, 31},
      {cmd_resize, 120, 80, 120, 80},
  };
  for (const Case& c : cases) {
    FakeWindow w;
    run(c.body, w, Json{{"width", c.w}, {"height", c.h}});
    ASSERT_TRUE(w.size_set);
    EXPECT_EQ(w.size_set->first, c.want_w);
    EXPECT_EQ(w.size_set->second, c.want_h);
  }
}

TEST(Resize, SaturatesWildNumbersBeforeTheFloor) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    SyncBody body;
    double w, h, want_w, want_h;
  } cases[] = {
      {cmd_resize, 1e300, 1e300, 65535, 65535},     {cmd_resize_on_monitor, 1e19, 1e19, 65535, 65535},
      {cmd_resize, inf, -inf, 65535, 80},           {cmd_resize_on_monitor, -1e300, inf, 60, 65535},
      {cmd_resize, std::nan(""), 90, 120, 90},
  };
  for (const Case& c : cases) {
    FakeWindow w;
    run(c.body, w, Json{{"width", c.w}, {"height", c.h}});
    ASSERT_TRUE(w.size_set);
    EXPECT_EQ(w.size_set->first, c.want_w) << c.w;
    EXPECT_EQ(w.size_set->second, c.want_h) << c.h;
  }
  // The huge window is still pulled onto its monitor from where it is.
  FakeWindow w;
  w.position = Point{500, 500};
  run(cmd_resize_on_monitor, w, Json{{"width", 1e19}, {"height", 1e19}});
  ASSERT_TRUE(w.moved_to);
  EXPECT_EQ(w.moved_to->x, 0);
  EXPECT_EQ(w.moved_to->y, 0);
}

TEST(MoveWindow, APlaceOffEveryMonitorComesBackOntoTheNearest) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double scale, x, y;
    std::optional<Point> want_physical;                   // pulled back
    std::optional<std::pair<double, double>> want_logical;  // placed as asked
  } cases[] = {
      {"on the first monitor", 1, 100, 200, std::nullopt, std::pair{100.0, 200.0}},
      {"half off the right edge stays", 1, 3800, 10, std::nullopt, std::pair{3800.0, 10.0}},
      {"huge x", 1, 1e300, 10, Point{3740, 10}, std::nullopt},
      {"huge negative both", 1, -1e300, -1e300, Point{0, 0}, std::nullopt},
      {"infinite y", 1, 10, inf, Point{10, 1030}, std::nullopt},
      {"below the second monitor", 1, 2500, 5000, Point{2500, 1030}, std::nullopt},
      {"off at scale 2", 2, 2000, 100, Point{3740, 200}, std::nullopt},
  };
  for (const Case& c : cases) {
    FakeWindow w;
    w.screens = {Rect{0, 0, 1920, 1080}, Rect{1920, 0, 1920, 1080}};
    w.scale = c.scale;
    w.size = Size{100, 50};
    run(cmd_move_window, w, Json{{"x", c.x}, {"y", c.y}});
    if (c.want_physical) {
      ASSERT_TRUE(w.moved_to) << c.name;
      EXPECT_EQ(w.moved_to->x, c.want_physical->x) << c.name;
      EXPECT_EQ(w.moved_to->y, c.want_physical->y) << c.name;
    } else {
      EXPECT_FALSE(w.moved_to) << c.name;
      EXPECT_EQ(w.logical_move, c.want_logical) << c.name;
    }
  }
  // When the display names no monitor, the place is only saturated.
  FakeWindow w;
  run(cmd_move_window, w, Json{{"x", 1e300}, {"y", -inf}});
  EXPECT_EQ(w.logical_move, (std::pair{1e6, -1e6}));
}

TEST(OntoMonitors, APartOnNoMonitorBringsTheWindowWhollyOntoTheNearest) {
  const std::vector<Rect> one{{0, 0, 1920, 1080}};
  const std::vector<Rect> two{{0, 0, 1920, 1080}, {1920, 0, 1280, 720}};
  struct Case {
    const char* name;
    std::vector<Rect> monitors;
    Point at;
    Size size;
    std::optional<Point> want;
  } cases[] = {
      {"inside", one, {100, 100}, {120, 80}, std::nullopt},
      {"left at the edge by the window manager", one, {1908, 300}, {120, 80}, Point{1800, 300}},
      {"beyond the shrunk screen", one, {3000, 300}, {120, 80}, Point{1800, 300}},
      {"a dashboard half off", one, {1400, 140}, {1200, 800}, Point{720, 140}},
      {"above and left", one, {-50, -10}, {120, 80}, Point{0, 0}},
      {"across two monitors, all of it on one or the other", two, {1860, 100}, {120, 80}, std::nullopt},
      {"across two, its lower part below the smaller one", two, {1860, 700}, {120, 80}, Point{1800, 700}},
      {"mostly on the smaller one", two, {1900, 690}, {120, 80}, Point{1920, 640}},
      {"off both, nearest the second", two, {3300, 100}, {120, 80}, Point{3080, 100}},
      {"wider than every monitor, at the corner already", one, {0, 0}, {65535, 65535}, std::nullopt},
      {"wider than every monitor", one, {818, 360}, {65535, 65535}, Point{0, 0}},
      {"no monitors known", {}, {5000, 5000}, {120, 80}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto to = onto_monitors(c.at, c.size, c.monitors);
    ASSERT_EQ(to.has_value(), c.want.has_value()) << c.name;
    if (!to) continue;
    EXPECT_EQ(to->x, c.want->x) << c.name;
    EXPECT_EQ(to->y, c.want->y) << c.name;
  }
}

TEST(KeepWindowsOnMonitors, MovesThePillAlwaysAndTheDashboardWhenShown) {
  FakeApp app;
  FakeWindow pill("main"), dash("dashboard");
  app.windows = {&pill, &dash};
  for (FakeWindow* w : {&pill, &dash}) {
    w->screens = {Rect{0, 0, 1920, 1080}};
    w->position = Point{3000, 300};
  }
  pill.size = Size{120, 80};
  dash.size = Size{1200, 800};
  pill.visible = false;  // hidden: it shows again where it was, so that place comes on screen
  keep_windows_on_monitors(app);
  ASSERT_TRUE(pill.moved_to);
  EXPECT_EQ(pill.moved_to->x, 1800);
  ASSERT_TRUE(dash.moved_to);
  EXPECT_EQ(dash.moved_to->x, 720);
  EXPECT_EQ(dash.moved_to->y, 280);

  FakeWindow hidden_dash("dashboard");
  hidden_dash.screens = {Rect{0, 0, 1920, 1080}};
  hidden_dash.position = Point{3000, 300};
  hidden_dash.visible = false;  // placed anew when it shows
  FakeApp other;
  other.windows = {&hidden_dash};
  keep_windows_on_monitors(other);
  EXPECT_FALSE(hidden_dash.moved_to);
}

TEST(ResizeOnMonitor, PullsTheWindowOntoItsMonitorOnlyWhenNeeded) {
  struct Case {
    const char* name;
    double scale;
    Point at;
    Rect monitor;
    double w, h;
    std::optional<Point> want;
  } cases[] = {
      {"right overflow at 1.5", 1.5, {1800, 500}, {0, 0, 1920, 1080}, 200, 100, Point{1620, 500}},
      {"left of a second monitor", 1, {1900, 10}, {1920, 0, 1920, 1080}, 200, 100, Point{1920, 10}},
      {"wider than the monitor", 1, {500, 10}, {0, 0, 800, 600}, 1000, 100, Point{0, 10}},
      {"below the bottom", 1, {10, 1050}, {0, 0, 1920, 1080}, 200, 100, Point{10, 980}},
      {"already inside", 1, {100, 100}, {0, 0, 1920, 1080}, 200, 100, std::nullopt},
      // Wider and taller than any monitor: placed at the monitor's left and top edges.
      {"huge, inside a second monitor", 1, {2500, 300}, {1920, 0, 1920, 1080}, 1e19, 1e19, Point{1920, 0}},
      {"huge, left of and above it", 1.5, {1000, -200}, {1920, 0, 1920, 1080}, 1e19, 1e19, Point{1920, 0}},
      {"huge, at the monitor's corner already", 2, {1920, 0}, {1920, 0, 1920, 1080}, 1e19, 1e19, std::nullopt},
      {"wider only", 1, {700, 300}, {0, 0, 1920, 1080}, 1e19, 100, Point{0, 300}},
      // A window already at the largest size a resize gives, asked for the largest again and then for
      // a small one: the first goes to the monitor's corner, the second stays there.
      {"at the limit, huge again", 1, {818, 360}, {0, 0, 1920, 1080}, 1e19, 1e19, Point{0, 0}},
      {"from the limit to small", 1, {0, 0}, {0, 0, 1920, 1080}, 200, 200, std::nullopt},
      {"at the limit on a monitor left of the first", 1, {-1000, 360}, {-1920, 0, 1920, 1080}, 1e19, 1e19, Point{-1920, 0}},
  };
  for (const Case& c : cases) {
    FakeWindow w;
    w.scale = c.scale;
    w.position = c.at;
    w.monitor = c.monitor;
    run(cmd_resize_on_monitor, w, Json{{"width", c.w}, {"height", c.h}});
    if (c.want) {
      ASSERT_TRUE(w.moved_to) << c.name;
      EXPECT_EQ(w.moved_to->x, c.want->x) << c.name;
      EXPECT_EQ(w.moved_to->y, c.want->y) << c.name;
    } else {
      EXPECT_FALSE(w.moved_to) << c.name;
    }
  }
}

TEST(ResizeOnMonitor, StopsQuietlyWhenAQueryFails) {
  FakeWindow no_position, no_monitor, no_scale;
  no_position.position.reset();
  no_monitor.monitor.reset();
  no_scale.scale.reset();
  no_scale.position = Point{1900, 0};
  for (FakeWindow* w : {&no_position, &no_monitor, &no_scale})
    EXPECT_EQ(run(cmd_resize_on_monitor, *w, Json{{"width", 200}, {"height", 100}}), nullptr);
  EXPECT_FALSE(no_position.moved_to);
  EXPECT_FALSE(no_monitor.moved_to);
  ASSERT_TRUE(no_scale.moved_to);  // scale 1.0 stands in for a failed query
  EXPECT_EQ(no_scale.moved_to->x, 1720);
}

TEST(ToPhysical, RoundsHalvesAwayAndSaturates) {
  EXPECT_EQ(to_physical(200, 1.5), 300);
  EXPECT_EQ(to_physical(0.5, 1), 1);
  EXPECT_EQ(to_physical(-0.5, 1), -1);
  EXPECT_EQ(to_physical(1e300, 1), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(to_physical(-1e300, 1), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(to_physical(std::nan(""), 1), 0);
}

TEST(GetBounds, AnswersLogicalPixelsAndZerosOnFailure) {
  FakeWindow w;
  w.scale = 1.25;
  w.position = Point{101, 201};
  w.size = Size{250, 125};
  Json b = run(cmd_get_bounds, w);
  EXPECT_DOUBLE_EQ(b["x"].get<double>(), 80.8);
  EXPECT_DOUBLE_EQ(b["y"].get<double>(), 160.8);
  EXPECT_DOUBLE_EQ(b["w"].get<double>(), 200);
  EXPECT_DOUBLE_EQ(b["h"].get<double>(), 100);
  EXPECT_EQ(json_write_compact(b).substr(0, 5), "{\"h\":");

  FakeWindow broken;
  broken.position.reset();
  broken.size.reset();
  broken.scale.reset();
  EXPECT_EQ(run(cmd_get_bounds, broken), (Json{{"x", 0.0}, {"y", 0.0}, {"w", 0.0}, {"h", 0.0}}));
}

TEST(CursorInside, LeftAndTopEdgesAreInsideRightAndBottomAreNot) {
  FakeWindow w;
  w.position = Point{100, 200};
  w.size = Size{50, 40};
  struct Case {
    std::optional<Point> cursor;
    bool inside;
  } cases[] = {
      {Point{100, 200}, true}, {Point{149, 239}, true}, {Point{150, 220}, false},
      {Point{120, 240}, false}, {Point{99, 220}, false}, {std::nullopt, true},  // a failed read counts as inside
  };
  FakeApp app;
  for (const Case& c : cases) {
    app.system.cursor = c.cursor;
    EXPECT_EQ(run(cmd_cursor_inside, w, Json::object(), &app), c.inside);
  }
  app.system.cursor = Point{0, 0};
  w.size.reset();
  EXPECT_EQ(run(cmd_cursor_inside, w, Json::object(), &app), true);
}

TEST(WindowCommands, ActOnTheRightWindowAndEmit) {
  FakeApp app;
  FakeWindow pill("main"), dash("dashboard");
  app.windows = {&pill, &dash};

  run(cmd_open_dashboard, pill, Json{{"tab", "no-such-tab"}}, &app);
  EXPECT_EQ(dash.calls, (std::vector<std::string>{"show", "unminimize", "set_focus"}));
  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0], (std::pair<std::string, Json>{"go-tab", "no-such-tab"}));

  run(cmd_set_overlay_aot, dash, Json{{"on", false}}, &app);
  EXPECT_EQ(pill.calls.back(), "aot_off");
  run(cmd_close_dashboard, pill, Json::object(), &app);
  EXPECT_EQ(dash.calls.back(), "hide");

  dash.maximized = true;
  run(cmd_win_toggle_maximize, dash, Json::object(), &app);
  EXPECT_EQ(dash.calls.back(), "unmaximize");
  dash.maximized.reset();  // a failed query maximizes
  run(cmd_win_toggle_maximize, dash, Json::object(), &app);
  EXPECT_EQ(dash.calls.back(), "maximize");

  FakeApp alone;  // no dashboard: nothing happens, no event
  run(cmd_open_dashboard, pill, Json{{"tab", "home"}}, &alone);
  EXPECT_TRUE(alone.events.empty());
}

TEST(LaunchedMinimized, MatchesTheWholeArgumentOnly) {
  struct Case {
    std::vector<std::string> argv;
    bool want;
    bool reloaded = false;  // the pages loaded again after their process ended
  } cases[] = {
      {{"/bin/fernstroll"}, false},
      {{"/bin/fernstroll", "--minimized"}, true},
      {{"/bin/fernstroll", "--Minimized"}, false},
      {{"/bin/fernstroll", "--minimized=1"}, false},
      {{"--minimized"}, true},
      {{"/bin/fernstroll"}, true, true},
  };
  for (const Case& c : cases) {
    FakeApp app;
    app.argv = c.argv;
    app.reloaded = c.reloaded;
    FakeWindow w;
    EXPECT_EQ(run(cmd_launched_minimized, w, Json::object(), &app), c.want);
  }
}

}  // namespace
}  // namespace fern
