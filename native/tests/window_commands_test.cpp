/*
 * Checks the window commands and the functions that keep windows on screen by running them against
 * fake apps and windows. A test first sets the fake's state (position, size, scale, monitors),
 * then calls a command through run or a placement function directly, and then reads what the fake
 * recorded. Sizes and ordinary moves are recorded in logical pixels in size_set and logical_move,
 * corrective moves in physical pixels in moved_to, and an empty optional there means nothing was
 * asked. An empty position, size, scale or monitor on the fake stands for a query that failed. The
 * records stay on the fake, so the table tests that look for them build a new window for each row.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "commands/window_commands.h"
#include "fakes.h"

namespace fern {
namespace {

using testing::FakeApp;
using testing::FakeWindow;

// Calls a command body the way a page would, with w as the calling window. Without an app the
// command gets a new one that dies on return, so a test that looks at events or other windows must
// pass its own. std::get throws if the body returns anything but Json, which fails the test.
Json run(SyncBody body, FakeWindow& w, const Json& args = Json::object(), FakeApp* app = nullptr) {
  FakeApp local;
  FakeApp& a = app ? *app : local;
  CallContext ctx{a, &w, std::string(w.label())};
  return std::get<Json>(body(ctx, Args::viewing(args)));
}

// The two commands have different smallest sizes: 120 x 80 for cmd_resize and 60 x 30 for
// cmd_resize_on_monitor. A request of 10 x 10 is raised to them, while 300.5 passes with its
// fraction kept and exactly 120 x 80 is left alone.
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
    // Must be an ASSERT, because the next lines dereference the optional.
    ASSERT_TRUE(w.size_set);
    EXPECT_EQ(w.size_set->first, c.want_w);
    EXPECT_EQ(w.size_set->second, c.want_h);
  }
}

// Sizes are capped at 65535 on each axis and then raised to the command's floor. So infinity by
// minus infinity gives 65535 x 80, and a NaN width ends at the floor of 120.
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
  // A window 65535 wide cannot fit, so it goes to the monitor's left and top edges instead of
  // being aligned to the right and bottom ones.
  w.position = Point{500, 500};
  run(cmd_resize_on_monitor, w, Json{{"width", 1e19}, {"height", 1e19}});
  ASSERT_TRUE(w.moved_to);
  EXPECT_EQ(w.moved_to->x, 0);
  EXPECT_EQ(w.moved_to->y, 0);
}

// A requested place is kept if at least 40 x 40 logical pixels of the window would show; otherwise
// the window is clamped wholly onto the nearest monitor. With two 1920-wide monitors and a 100 x
// 50 window, the furthest clamped corner is 3840 - 100 = 3740 and 1080 - 50 = 1030. At scale 2 the
// grip is 80 physical pixels, so 1900, 520 becomes 3800, 1040, shows only 40 x 40 and is pulled
// back.
TEST(MoveWindow, APlaceOffEveryMonitorComesBackOntoTheNearest) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double scale, x, y;
    // Each row fills one of these two and leaves the other empty; which one is filled also tells
    // which kind of move the command must use.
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
      // A corner a window manager left showing is no place to take the window by.
      {"a 12 x 8 corner saved at the bottom right", 1, 3828, 1072, Point{3740, 1030}, std::nullopt},
      {"a 12 x 8 corner saved at the top left", 1, -88, -42, Point{0, 0}, std::nullopt},
      {"a 40 x 40 corner is enough", 1, 3800, 1040, std::nullopt, std::pair{3800.0, 1040.0}},
      {"a 40 x 40 corner at scale 2 is not", 2, 1900, 520, Point{3740, 1030}, std::nullopt},
  };
  for (const Case& c : cases) {
    FakeWindow w;
    // The monitors are in physical pixels, while the x and y given to the command are logical and
    // get multiplied by the scale before they are compared.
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
  // The limit is one million logical pixels either way, and infinities are held to it too.
  run(cmd_move_window, w, Json{{"x", 1e300}, {"y", -inf}});
  EXPECT_EQ(w.logical_move, (std::pair{1e6, -1e6}));
}

// For "main" the clamp must use 120 x 80 logical pixels and not the window's current 284 x 360. At
// scale 1 that gives x = 1920 - 120 = 1800, at scale 2 x = 1920 - 240 = 1680 with y = 300 * 2 =
// 600. Another label uses the size it has: 1920 - 284 = 1636.
TEST(MoveWindow, ThePillsRestoredPlaceIsClampedWithThePillsOwnSize) {
  // At start the window still has the size it was created with; the pill that shows is 120 x 80.
  struct Case {
    const char* label;
    double scale;
    Point want;
  } cases[] = {
      {"main", 1, {1800, 300}},
      {"main", 2, {1680, 600}},
      {"dashboard", 1, {1636, 300}},
  };
  for (const Case& c : cases) {
    FakeWindow w(c.label);
    w.screens = {Rect{0, 0, 1920, 1080}};
    w.scale = c.scale;
    // The fake holds its size in physical pixels, so the logical creation size is scaled here.
    w.size = Size{static_cast<uint32_t>(284 * c.scale), static_cast<uint32_t>(360 * c.scale)};
    run(cmd_move_window, w, Json{{"x", 3000}, {"y", 300}});
    ASSERT_TRUE(w.moved_to) << c.label;
    EXPECT_EQ(w.moved_to->x, c.want.x) << c.label << " at " << c.scale;
    EXPECT_EQ(w.moved_to->y, c.want.y) << c.label << " at " << c.scale;
  }
}

// The rule depends on what changed. After a change of the monitors, the whole window must lie on
// the monitors taken together. After a change of the window itself, a grip of 40 x 40 logical
// pixels on a monitor is enough, or the whole window if it is smaller than that. A window that
// breaks its rule is moved, and shrunk if need be, into one monitor's work area.
TEST(Reachable, AWindowTheUserCannotReachComesWhollyOntoTheNearestMonitor) {
  const Changed M = Changed::Monitors, W = Changed::Window;
  // Each monitor is given as its whole area followed by its work area, which is what panels leave
  // free.
  const std::vector<Monitor> one{{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}};
  // The second monitor is shorter, so the region below y = 720 on the right belongs to no monitor.
  // A pill at 1860, 700 therefore hangs partly off and goes to the left monitor, which holds more
  // of it; at 1900, 690 the right one holds more, and y becomes 720 - 80 = 640.
  const std::vector<Monitor> two{{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}, {{1920, 0, 1280, 720}, {1920, 0, 1280, 720}}};
  // A panel along the bottom of the left monitor and one along the top of the right.
  const std::vector<Monitor> panels{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}, {{1920, 0, 1920, 1080}, {1920, 30, 1920, 1050}}};
  // An empty work area means it is unknown, and the whole monitor is used in its place; otherwise
  // the window would be shrunk to nothing.
  const std::vector<Monitor> no_work{{{0, 0, 1920, 1080}, {0, 0, 0, 0}}};
  struct Case {
    const char* name;
    std::vector<Monitor> monitors;
    Changed what;
    Point at;
    Size size;
    // Empty means the window stays as it is. Otherwise it holds both the new corner and the new
    // size, even when only one of them changes.
    std::optional<Reachable> want;
    // Kept last with a default so that rows can leave it out. At scale 2, a 240 x 160 window at
    // 1860, 1020 shows 60 x 60 physical pixels, less than the 80 needed, and moves to 1680, 920.
    double scale = 1;
  } cases[] = {
      {"inside", one, M, {100, 100}, {120, 80}, std::nullopt},
      {"left at the edge by the window manager", one, M, {1908, 300}, {120, 80}, Reachable{{1800, 300}, {120, 80}}},
      {"beyond the shrunk screen", one, M, {3000, 300}, {120, 80}, Reachable{{1800, 300}, {120, 80}}},
      {"a dashboard half off", one, M, {1400, 140}, {1200, 800}, Reachable{{720, 140}, {1200, 800}}},
      {"above and left", one, M, {-50, -10}, {120, 80}, Reachable{{0, 0}, {120, 80}}},
      {"across two monitors, all of it on one or the other", two, M, {1860, 100}, {120, 80}, std::nullopt},
      {"across two, its lower part below the smaller one", two, M, {1860, 700}, {120, 80}, Reachable{{1800, 700}, {120, 80}}},
      {"mostly on the smaller one", two, M, {1900, 690}, {120, 80}, Reachable{{1920, 640}, {120, 80}}},
      {"off both, nearest the second", two, M, {3300, 100}, {120, 80}, Reachable{{3080, 100}, {120, 80}}},
      {"larger than every monitor, at the corner", one, M, {0, 0}, {65535, 65535}, Reachable{{0, 0}, {1920, 1080}}},
      {"larger than every monitor", one, M, {818, 360}, {65535, 65535}, Reachable{{0, 0}, {1920, 1080}}},
      {"a scale-2 dashboard on a shrunk screen", one, M, {0, 0}, {2400, 1600}, Reachable{{0, 0}, {1920, 1080}}},
      {"no monitors known", {}, M, {5000, 5000}, {120, 80}, std::nullopt},
      // After a change of its own: a place partly on a monitor is the user's, all of it off is not.
      {"un-maximized onto a monitor that went away", one, W, {2200, 140}, {1200, 800}, Reachable{{720, 140}, {1200, 800}}},
      {"half off the edge, moved there", one, W, {1400, 140}, {1200, 800}, std::nullopt},
      {"above the screen", one, W, {300, -900}, {1200, 800}, Reachable{{300, 0}, {1200, 800}}},
      {"larger than its monitor and partly off", one, W, {100, 100}, {2400, 1600}, Reachable{{0, 0}, {1920, 1080}}},
      {"larger than one monitor, wholly on two", panels, W, {0, 100}, {3000, 900}, std::nullopt},
      // Brought onto a monitor, a window lies in what the panels leave.
      {"into the work area above a bottom panel", panels, M, {1000, 1050}, {120, 80}, Reachable{{1000, 960}, {120, 80}}},
      {"below a top panel", panels, W, {2500, -900}, {1200, 800}, Reachable{{2500, 30}, {1200, 800}}},
      {"shrunk to the work area", panels, M, {0, 0}, {1920, 1200}, Reachable{{0, 0}, {1920, 1040}}},
      {"a monitor whose work area is unknown", no_work, M, {3000, 300}, {120, 80}, Reachable{{1800, 300}, {120, 80}}},
      // After a change of its own, less than a hand can grab comes wholly onto the nearest monitor.
      {"openbox's 12 x 8 corner, bottom right", one, W, {1908, 1072}, {120, 80}, Reachable{{1800, 1000}, {120, 80}}},
      {"openbox's 12 x 8 corner, top left", one, W, {-108, -72}, {120, 80}, Reachable{{0, 0}, {120, 80}}},
      {"xfwm4's 29 x 29 corner", one, W, {1891, 1051}, {120, 80}, Reachable{{1800, 1000}, {120, 80}}},
      {"40 x 40 is just enough", one, W, {1880, 1040}, {120, 80}, std::nullopt},
      {"39 wide is not", one, W, {1881, 1040}, {120, 80}, Reachable{{1800, 1000}, {120, 80}}},
      {"a pill dragged half off stays", one, W, {1860, -40}, {120, 80}, std::nullopt},
      {"a strip along the whole edge is too thin", one, W, {100, 1060}, {120, 80}, Reachable{{100, 1000}, {120, 80}}},
      {"a window smaller than a grip, all of it on", one, W, {1890, 1060}, {30, 20}, std::nullopt},
      {"a window smaller than a grip, partly off", one, W, {1900, 1060}, {30, 20}, Reachable{{1890, 1060}, {30, 20}}},
      {"40 x 40 on the smaller of two", two, W, {3160, 680}, {120, 80}, std::nullopt},
      {"at scale 2 a grip is 80 pixels", one, W, {1860, 1020}, {240, 160}, Reachable{{1680, 920}, {240, 160}}, 2},
      {"80 x 80 at scale 2 is enough", one, W, {1840, 1000}, {240, 160}, std::nullopt, 2},
  };
  for (const Case& c : cases) {
    const auto to = reachable(c.at, c.size, c.monitors, c.what, c.scale);
    ASSERT_EQ(to.has_value(), c.want.has_value()) << c.name;
    // Both are empty here, as the check above has shown, so there is nothing to compare.
    if (!to) continue;
    EXPECT_EQ(to->at.x, c.want->at.x) << c.name;
    EXPECT_EQ(to->at.y, c.want->at.y) << c.name;
    EXPECT_EQ(to->size.width, c.want->size.width) << c.name;
    EXPECT_EQ(to->size.height, c.want->size.height) << c.name;
  }
}

// The pill is corrected even while hidden, the dashboard only while it is visible.
TEST(KeepWindowsOnMonitors, MovesThePillAlwaysAndTheDashboardWhenShown) {
  FakeApp app;
  FakeWindow pill("main"), dash("dashboard");
  app.windows = {&pill, &dash};
  for (FakeWindow* w : {&pill, &dash}) {
    w->screens = {Rect{0, 0, 1920, 1080}};
    w->position = Point{3000, 300};
  }
  pill.size = Size{120, 80};
  // From 3000, 300 the dashboard goes to x = 1920 - 1200 = 720 and y = 1080 - 800 = 280. The pill
  // is small enough to keep its y and only moves to x = 1920 - 120 = 1800.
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

// A window on one 1920 x 1080 monitor, kept reachable from now on.
struct Kept {
  // The window is fully set up before it is registered with keep_windows_reachable, which installs
  // the settled callback the tests then call. The app holds a pointer to the window member, so a
  // Kept must not be copied or moved: the copy's app would still point at the old window.
  Kept(const char* label, Size size, Point at) : window(label) {
    app.windows = {&window};
    window.screens = {Rect{0, 0, 1920, 1080}};
    window.size = size;
    window.position = at;
    keep_windows_reachable(app);
  }
  FakeApp app;
  FakeWindow window;
};

// Only a window that is visible and neither minimized nor maximized is corrected. A change of its
// own lets it stay half off at 1400, but a change of scale applies the stricter rule and brings it
// wholly on, to x = 1920 - 1200 = 720.
TEST(KeepWindowsReachable, EachChangeOfAShownWindowBringsItBackUnlessTheWindowManagerHoldsIt) {
  struct Case {
    const char* name;
    bool visible, minimized, maximized;
    Window::Change change;
    Point at;
    std::optional<Point> want;
  } cases[] = {
      {"restored onto a monitor that went away", true, false, false, Window::Change::Own, {2200, 140}, Point{720, 140}},
      {"left half off by a move", true, false, false, Window::Change::Own, {1400, 140}, std::nullopt},
      {"half off after a change of scale", true, false, false, Window::Change::Scale, {1400, 140}, Point{720, 140}},
      {"hidden", false, false, false, Window::Change::Own, {2200, 140}, std::nullopt},
      {"minimized", true, true, false, Window::Change::Own, {2200, 140}, std::nullopt},
      {"maximized", true, false, true, Window::Change::Own, {2200, 140}, std::nullopt},
  };
  for (const Case& c : cases) {
    Kept kept("dashboard", Size{1200, 800}, c.at);
    FakeWindow& dash = kept.window;
    // These are set after registering, so the rows that expect no move also show that registering
    // by itself moves nothing.
    dash.visible = c.visible;
    dash.minimized = c.minimized;
    dash.maximized = c.maximized;
    ASSERT_TRUE(dash.settled) << c.name;
    dash.settled(c.change);
    EXPECT_EQ(dash.moved_to.has_value(), c.want.has_value()) << c.name;
    if (dash.moved_to && c.want) {
      EXPECT_EQ(dash.moved_to->x, c.want->x) << c.name;
    }
    // 1200 x 800 fits the monitor, so the correction may move the window but must not resize it.
    EXPECT_FALSE(dash.size_set) << c.name;
  }
}

// Guards against an endless exchange in which a refused move causes a configure event, which
// causes the same move again. A move that had no effect is not repeated for further changes of the
// window's own while it stays at the same place. A new place, or a state, scale or monitors
// change, allows one more try.
TEST(KeepWindowsReachable, AMoveTheWindowManagerDoesNotCarryOutIsNotAskedAgainUntilSomethingElseChanges) {
  // What happens to the pill, wholly off its monitor, between two looks at it: each run of steps
  // is a step repeated so many times.
  enum Step { Configure, StateChange, ScaleChange, MonitorsChange, PutOffElsewhere };
  struct Case {
    const char* name;
    bool carried_out;  // whether the window manager does the moves asked of it
    // Runs are played in order. In the row with three other changes, the first Configure asks once
    // and each of the three changes asks once more, which makes 4; the other configure events add
    // nothing.
    std::vector<std::pair<int, Step>> runs;
    int want_moves;
    // The default is the starting place, which is where an ignored pill must still be at the end.
    Point want_at{-200, -200};  // where the window ends up
  } cases[] = {
      {"ignored: the configure events it answers with ask nothing more", false, {{100, Configure}}, 1},
      {"ignored: one more try after each state, scale or monitors change", false,
       {{20, Configure}, {1, StateChange}, {20, Configure}, {1, ScaleChange}, {20, Configure}, {1, MonitorsChange},
        {20, Configure}},
       4},
      {"ignored, then put somewhere else off the monitor: tried again once", false,
       {{10, Configure}, {1, PutOffElsewhere}, {10, Configure}}, 2, {5010, 5000}},
      {"carried out: back on the monitor, it stays", true, {{100, Configure}}, 1, {0, 0}},
      {"carried out: each time it is put off again it comes back", true,
       {{2, Configure}, {1, PutOffElsewhere}, {2, Configure}, {1, PutOffElsewhere}, {2, Configure}}, 3, {1800, 1000}},
  };
  for (const Case& c : cases) {
    Kept kept("main", Size{120, 80}, Point{-200, -200});
    FakeWindow& pill = kept.window;
    // When false, the fake records the request but leaves its position as it was, like a window
    // manager that ignores it.
    pill.carries_out_moves = c.carried_out;
    int off = 0;
    for (const auto& [n, step] : c.runs) {
      for (int i = 0; i < n; ++i) {
        switch (step) {
          case Configure: pill.settled(Window::Change::Own); break;
          case StateChange: pill.settled(Window::Change::State); break;
          case ScaleChange: pill.settled(Window::Change::Scale); break;
          case MonitorsChange: keep_windows_on_monitors(kept.app); break;
          // Only changes the position; the next Configure step makes the code look at it. The
          // counter gives a different x each time (5010, then 5020), so every place is new and not
          // mistaken for one already tried.
          case PutOffElsewhere: pill.position = Point{5000 + 10 * ++off, 5000}; break;
        }
      }
    }
    // Counts the recorded calls because moved_to cannot tell one request from a hundred equal
    // ones.
    const auto moves = std::count(pill.calls.begin(), pill.calls.end(), "set_position_physical");
    EXPECT_EQ(moves, c.want_moves) << c.name;
    EXPECT_EQ(pill.position->x, c.want_at.x) << c.name;
    EXPECT_EQ(pill.position->y, c.want_at.y) << c.name;
  }
}

// Fitting the monitor takes precedence over the window's minimum size. The limit must be lowered
// as well as the size, or the shrink to the work area could be refused.
TEST(KeepReachable, AWindowLargerThanItsMonitorShrinksToTheWorkAreaBelowItsOwnMinimum) {
  // A dashboard of 1200 x 800 at scale 2 on a 1920 x 1080 monitor with a 40-pixel panel.
  FakeWindow dash("dashboard");
  dash.scale = 2;
  dash.screens = {Rect{0, 0, 1920, 1080}};
  dash.work = {Rect{0, 0, 1920, 1040}};
  dash.position = Point{0, 0};
  dash.size = Size{2400, 1600};
  // Each window gets its own Correction, so nothing remembered for the first can affect the
  // second.
  Correction last;
  keep_reachable(dash, Changed::Monitors, last);
  ASSERT_TRUE(dash.allowed);
  EXPECT_EQ(dash.allowed->width, 1920u);
  EXPECT_EQ(dash.allowed->height, 1040u);
  ASSERT_TRUE(dash.size_set);
  // The 1920 x 1040 physical work area divided by the scale of 2. The limit checked above is in
  // physical pixels, so the two must not be compared directly.
  EXPECT_EQ(*dash.size_set, (std::pair{960.0, 520.0}));  // logical
  EXPECT_FALSE(dash.moved_to);  // already at the corner

  // On a monitor with room, only the minimum is given back; nothing moves or shrinks.
  FakeWindow roomy("dashboard");
  roomy.screens = {Rect{0, 0, 3840, 2160}};
  roomy.size = Size{1200, 800};
  Correction fresh;
  keep_reachable(roomy, Changed::Window, fresh);
  // The limit is set even though no correction is needed, so a window that was once shrunk gets
  // its room back on a larger monitor.
  ASSERT_TRUE(roomy.allowed);
  EXPECT_EQ(roomy.allowed->width, 3840u);
  EXPECT_FALSE(roomy.size_set);
  EXPECT_FALSE(roomy.moved_to);
}

// The place is worked out from the requested size in physical pixels. At scale 1.5 a width of 200
// becomes 300, so x is at most 1920 - 300 = 1620. If the window is wider than the monitor, the
// left edge wins: 800 - 1000 = -200 is raised to 0. The same holds from top to bottom.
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

// A missing position or monitor gives nothing to clamp against, so the move is skipped and the
// command still answers null and not an error.
TEST(ResizeOnMonitor, StopsQuietlyWhenAQueryFails) {
  FakeWindow no_position, no_monitor, no_scale;
  no_position.position.reset();
  no_monitor.monitor.reset();
  no_scale.scale.reset();
  // Chosen so that a move is needed: 1900 + 200 = 2100 passes the right edge at 1920, and the
  // clamp gives 1920 - 200 = 1720.
  no_scale.position = Point{1900, 0};
  for (FakeWindow* w : {&no_position, &no_monitor, &no_scale})
    EXPECT_EQ(run(cmd_resize_on_monitor, *w, Json{{"width", 200}, {"height", 100}}), nullptr);
  EXPECT_FALSE(no_position.moved_to);
  EXPECT_FALSE(no_monitor.moved_to);
  ASSERT_TRUE(no_scale.moved_to);  // scale 1.0 stands in for a failed query
  EXPECT_EQ(no_scale.moved_to->x, 1720);
}

// Converting a double that int32_t cannot hold is undefined in C++, so the value has to be limited
// first, and NaN, which no limit catches, needs its own answer of 0.
TEST(ToPhysical, RoundsHalvesAwayAndSaturates) {
  EXPECT_EQ(to_physical(200, 1.5), 300);
  EXPECT_EQ(to_physical(0.5, 1), 1);
  EXPECT_EQ(to_physical(-0.5, 1), -1);
  EXPECT_EQ(to_physical(1e300, 1), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(to_physical(-1e300, 1), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(to_physical(std::nan(""), 1), 0);
}

// Physical values are divided by the scale without rounding: 101 / 1.25 = 80.8 and 250 / 1.25 =
// 200.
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
  // Pins the order of the written keys, which is alphabetical and not the x, y, w, h in which they
  // are listed elsewhere.
  EXPECT_EQ(json_write_compact(b).substr(0, 5), "{\"h\":");

  FakeWindow broken;
  broken.position.reset();
  broken.size.reset();
  broken.scale.reset();
  EXPECT_EQ(run(cmd_get_bounds, broken), (Json{{"x", 0.0}, {"y", 0.0}, {"w", 0.0}, {"h", 0.0}}));
}

// The right and bottom edges are exclusive: with x = 100 and width 50, 149 is inside and 150 is
// not. If the cursor or the window's bounds cannot be read, the answer is true.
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
  // The cursor is outside the window here, so true can only come from the failed size query.
  app.system.cursor = Point{0, 0};
  w.size.reset();
  EXPECT_EQ(run(cmd_cursor_inside, w, Json::object(), &app), true);
}

// Calls commands from one window and checks that the effect lands on the intended one: the pill
// opens and closes the dashboard, and the dashboard changes the pill's always-on-top state.
TEST(WindowCommands, ActOnTheRightWindowAndEmit) {
  FakeApp app;
  FakeWindow pill("main"), dash("dashboard");
  app.windows = {&pill, &dash};

  run(cmd_open_dashboard, pill, Json{{"tab", "no-such-tab"}}, &app);
  // Compares the whole list, so both the order and the absence of further calls are checked.
  EXPECT_EQ(dash.calls, (std::vector<std::string>{"show", "unminimize", "set_focus"}));
  ASSERT_EQ(app.events.size(), 1u);
  // The tab name is passed on as given, even when no such tab exists.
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

// The match is exact and case-sensitive and covers every element of argv, including the first. A
// reload answers true even without the argument.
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
