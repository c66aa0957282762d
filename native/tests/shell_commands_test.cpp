/*
 * Drives dispatch_shell_command with fake windows and a fake app, and checks both the answer and
 * what reached the fakes. A call carries a command name, JSON arguments and the calling page; it
 * comes back as an Outcome holding either a Json answer or a Rejection with text. Permission
 * depends on the command table and on the page's label, and handlers then read the window or
 * record events in the app. Tests set the fakes' fields before a call and inspect their recordings
 * after it, using a new Page where earlier recordings would confuse the result.
 */
#include "bridge/shell_commands.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "fakes.h"

namespace fern {
namespace {

using testing::FakeApp;
using testing::FakeWindow;

// One calling page with its own app and window. The app keeps a pointer to the window member, so a
// copied Page would have an app pointing at the original's window.
struct Page {
  explicit Page(std::string_view name = "main") : window(std::string(name)), label(name) {
    app.windows = {&window};
  }
  // The CallingPage is built anew for a call, so changes a test makes to the fakes in between are
  // seen. Arguments default to an empty object, not null.
  Outcome call(std::string_view name, const Json& args = Json::object()) {
    CallingPage c{app, window, label, testing::test_manifest()};
    return dispatch_shell_command(name, args, c);
  }
  FakeApp app;
  FakeWindow window;
  std::string label;
};

// An answer comes back as marked text, for example "<answered 5>", so a failed comparison prints
// it instead of std::get throwing on the wrong alternative.
std::string rejection(const Outcome& o) {
  auto* r = std::get_if<Rejection>(&o);
  return r ? r->text : "<answered " + std::get<Json>(o).dump() + ">";
}

TEST(ShellCommands, GrantedQueriesAndEventsOnlyOnTheManifestsWindows) {
  std::set<std::string_view> names;
  for (const ShellCommandSpec& c : shell_command_table()) {
    EXPECT_TRUE(c.granted) << c.name;
    // insert reports false in second when the name is already there, which catches a command
    // listed twice.
    EXPECT_TRUE(names.insert(c.name).second) << "twice: " << c.name;
  }
  // Compares the whole set, so adding or removing a command fails here until this list is changed
  // too.
  EXPECT_EQ(names, (std::set<std::string_view>{
                       "app.version", "app.name", "app.identifier", "event.emit", "event.emit_to", "event.listen",
                       "window.label",
                       "window.scale_factor", "window.outer_position", "window.outer_size", "window.is_visible",
                       "window.is_maximized", "window.is_focused", "window.title", "window.current_monitor",
                       "window.cursor_position", "window.drawn_area"}));

  for (const char* label : {"main", "dashboard"}) {
    Page page(label);
    EXPECT_EQ(std::get<Json>(page.call("window.label")), label);
    EXPECT_EQ(std::get<Json>(page.call("event.emit", Json{{"event", "config-changed"}})), nullptr);
  }
  Page page;
  // A name absent from the table gets the same text as one that is not granted. "APP.VERSION"
  // shows that letter case counts, and the empty name leaves the text starting with a space.
  for (const char* denied : {"window.show", "window.hide", "window.set_size", "window.set_position", "window.set_focus",
                             "window.set_always_on_top", "window.start_dragging", "load_config", "", "APP.VERSION"})
    EXPECT_EQ(rejection(page.call(denied)), std::string(denied) + " not allowed on window main");
  // The command is granted, so it is the label outside the manifest's windows that causes this
  // rejection.
  Page stranger("other");
  EXPECT_EQ(rejection(stranger.call("app.version")), "app.version not allowed on window other");

  // The name is listed and the body is a real one, which leaves the false flag as the reason for
  // the rejection.
  const std::vector<ShellCommandSpec> withheld = {{"app.version", {}, false, shell_command_table()[0].body}};
  CallingPage c{page.app, page.window, "main", testing::test_manifest()};
  EXPECT_EQ(rejection(dispatch_shell_command("app.version", Json::object(), c, withheld)),
            "app.version not allowed on window main");
}

TEST(ShellCommands, MalformedArgumentsRejectAndNeverThrow) {
  const Json not_objects[] = {nullptr, 5, "event", Json::array({"x"}), true};
  // These cover a missing key, values of the wrong type, and strings that fail the name rules:
  // empty, with a capital and a space, with a leading colon, or 65 characters long.
  const Json event_cases[] = {
      Json::object(), Json{{"event", 5}}, Json{{"event", nullptr}}, Json{{"event", Json::array()}},
      Json{{"event", Json::object()}}, Json{{"event", true}}, Json{{"event", ""}}, Json{{"event", "Bad Name"}},
      Json{{"event", ":focus"}}, Json{{"event", std::string(65, 'a')}},
  };
  // The event name is valid throughout, so only the target can be at fault.
  const Json target_cases[] = {
      Json{{"event", "x"}}, Json{{"event", "x"}, {"target", 5}}, Json{{"event", "x"}, {"target", nullptr}},
      Json{{"event", "x"}, {"target", Json::object()}},
  };
  for (const ShellCommandSpec& command : shell_command_table()) {
    SCOPED_TRACE(std::string(command.name));
    std::vector<Json> bad(std::begin(not_objects), std::end(not_objects));
    // The list grows with what a command takes: non-objects for all, event cases for those with
    // arguments, target cases for event.emit_to alone.
    if (!command.args.empty()) bad.insert(bad.end(), std::begin(event_cases), std::end(event_cases));
    if (command.name == "event.emit_to") bad.insert(bad.end(), std::begin(target_cases), std::end(target_cases));
    for (const Json& args : bad) {
      // A new page per case ties any recorded event to this one call.
      Page page;
      // Starting from an answer means the Rejection check below cannot pass unless the call itself
      // assigned one.
      Outcome outcome = Json(nullptr);
      ASSERT_NO_THROW(outcome = page.call(command.name, args)) << args.dump();
      // Commands without arguments ignore whatever comes; the others reject and send nothing.
      if (!command.args.empty()) {
        EXPECT_TRUE(std::holds_alternative<Rejection>(outcome)) << args.dump();
        EXPECT_TRUE(page.app.events.empty() && page.app.targeted.empty()) << args.dump();
      }
    }
  }
  Page page;
  EXPECT_EQ(rejection(page.call("event.emit", Json{{"event", 5}})),
            "invalid args `event` for command `event.emit`: expected a string, found number");
  EXPECT_EQ(rejection(page.call("event.emit_to", Json{{"event", "x"}, {"target", 5}})),
            "invalid args `target` for command `event.emit_to`: expected a string, found number");
  // "Bad" is a string and so passes the type check; the name check then rejects it with a
  // different text.
  EXPECT_EQ(rejection(page.call("event.emit", Json{{"event", "Bad"}})), "invalid event name");
}

TEST(ShellCommands, EventsGoToEveryPageOrToTheNamedOne) {
  Page page;
  // Without a payload the event is recorded with null, and the null answer here means success.
  EXPECT_EQ(std::get<Json>(page.call("event.emit", Json{{"event", "stand-up"}})), nullptr);
  EXPECT_EQ(std::get<Json>(page.call("event.emit", Json{{"event", "go-tab"}, {"payload", {{"tab", "data"}}}})), nullptr);
  EXPECT_EQ(page.app.events, (std::vector<std::pair<std::string, Json>>{{"stand-up", nullptr},
                                                                         {"go-tab", {{"tab", "data"}}}}));
  EXPECT_EQ(std::get<Json>(page.call("event.emit_to", Json{{"event", "welcome"}, {"target", "dashboard"}})), nullptr);
  // An unknown target is not an error for the page: the call still answers null and the app is
  // handed the event for "nobody".
  EXPECT_EQ(std::get<Json>(page.call("event.emit_to", Json{{"event", "x"}, {"target", "nobody"}, {"payload", 3}})),
            nullptr);
  EXPECT_EQ(page.app.targeted, (std::vector<FakeApp::Targeted>{{"dashboard", "welcome", nullptr},
                                                               {"nobody", "x", 3}}));
}

TEST(ShellCommands, APageSaysWhichEventsItListensToUnderItsOwnLabel) {
  Page dash("dashboard");
  EXPECT_EQ(std::get<Json>(dash.call("event.listen", Json{{"event", "hud-state"}})), nullptr);
  EXPECT_EQ(rejection(dash.call("event.listen", Json{{"event", ":focus"}})), "invalid event name");
  // A missing key has its own text, distinct from that for a value of the wrong type.
  EXPECT_EQ(rejection(dash.call("event.listen", Json::object())),
            "command event.listen missing required key event");
  // Only the accepted call left an entry, and its label came from the calling page, as the
  // arguments carry none.
  EXPECT_EQ(dash.app.listeners, (std::vector<std::pair<std::string, std::string>>{{"dashboard", "hud-state"}}));
}

TEST(ShellCommands, QueriesAnswerFromTheWindowAndNullWhenItCannotSay) {
  Page page;
  page.window.position = Point{-20, 40};
  page.window.size = Size{284, 360};
  page.window.monitor = Rect{1920, 0, 2560, 1440};
  // Position and size below come back as set, 284 by 360, so the scale of 2.0 is not applied to
  // them.
  page.window.scale = 2.0;
  page.window.focused = true;
  page.app.system.cursor = Point{7, 9};
  EXPECT_EQ(std::get<Json>(page.call("app.version")), "1.0.18");
  EXPECT_EQ(std::get<Json>(page.call("app.name")), "Fernstroll");
  EXPECT_EQ(std::get<Json>(page.call("app.identifier")), "com.fernstroll.app");
  EXPECT_EQ(std::get<Json>(page.call("window.title")), "Fernstroll");
  EXPECT_EQ(std::get<Json>(page.call("window.scale_factor")), 2.0);
  EXPECT_EQ(std::get<Json>(page.call("window.is_visible")), true);
  EXPECT_EQ(std::get<Json>(page.call("window.is_maximized")), false);
  EXPECT_EQ(std::get<Json>(page.call("window.is_focused")), true);
  EXPECT_EQ(std::get<Json>(page.call("window.outer_position")), (Json{{"x", -20}, {"y", 40}}));
  EXPECT_EQ(std::get<Json>(page.call("window.outer_size")), (Json{{"width", 284}, {"height", 360}}));
  EXPECT_EQ(std::get<Json>(page.call("window.current_monitor")),
            (Json{{"x", 1920}, {"y", 0}, {"width", 2560}, {"height", 1440}}));
  EXPECT_EQ(std::get<Json>(page.call("window.cursor_position")), (Json{{"x", 7}, {"y", 9}}));

  // Empties the optional behind each query listed below. The answer must then be a null Json; a
  // Rejection would make std::get throw.
  Page broken;
  broken.window.window_title.reset();
  broken.window.scale.reset();
  broken.window.visible.reset();
  broken.window.maximized.reset();
  broken.window.focused.reset();
  broken.window.position.reset();
  broken.window.size.reset();
  broken.window.monitor.reset();
  broken.app.system.cursor.reset();
  for (const char* query : {"window.title", "window.scale_factor", "window.is_visible", "window.is_maximized",
                            "window.is_focused", "window.outer_position", "window.outer_size",
                            "window.current_monitor", "window.cursor_position"})
    EXPECT_EQ(std::get<Json>(broken.call(query)), nullptr) << query;
}

TEST(ShellCommands, TheDrawnAreaReachesTheWindowOnlyWhenEveryBoxIsWellFormed) {
  Page page;
  // The radius of 999 far exceeds the box's height of 36 and must still arrive unchanged, as must
  // the fractions.
  const Json capsule = {{"x", 0}, {"y", 31.5}, {"w", 90.5}, {"h", 36}, {"r", 999}};
  const Json chip = {{"x", 4}, {"y", 0}, {"w", 82}, {"h", 24.5}, {"r", 999}};
  EXPECT_EQ(std::get<Json>(page.call("window.drawn_area", Json{{"boxes", {chip, capsule}}})), nullptr);
  ASSERT_EQ(page.window.drawn.size(), 2u);
  // Index 1 is the capsule, so the boxes keep the order in which they were sent.
  EXPECT_EQ(page.window.drawn[1].y, 31.5);
  EXPECT_EQ(page.window.drawn[1].width, 90.5);
  EXPECT_EQ(page.window.drawn[1].radius, 999);
  // An empty list is valid and replaces the earlier two boxes, leaving nothing drawn.
  EXPECT_EQ(std::get<Json>(page.call("window.drawn_area", Json{{"boxes", Json::array()}})), nullptr);
  EXPECT_TRUE(page.window.drawn.empty());

  Json missing = capsule, text = capsule;
  missing.erase("r");
  text["w"] = "90";
  // In turn: an object instead of a list, a good box followed by a number, a box without "r", a
  // width given as text, and nine boxes, one over the limit of 8.
  for (const Json& boxes : {Json(capsule), Json{capsule, 5}, Json{missing}, Json{text}, Json(std::vector<Json>(9, capsule))}) {
    Page fresh;
    EXPECT_EQ(rejection(fresh.call("window.drawn_area", Json{{"boxes", boxes}})),
              "boxes: expected a list of at most 8 boxes, each of numbers x, y, w, h and r")
        << boxes.dump();
    // No call at all may reach the window, so the good box ahead of the bad one is not applied on
    // its own.
    EXPECT_TRUE(fresh.window.calls.empty()) << boxes.dump();
  }
}

TEST(ShellCommands, AFaultInABodyIsARejection) {
  const std::vector<ShellCommandSpec> table = {
      {"window.label", {}, true, [](const CallingPage&, const Args&) -> Outcome { throw std::runtime_error("display gone"); }},
      {"app.name", {}, true, [](const CallingPage&, const Args& a) -> Outcome { return Json(a.string("missing")); }},
  };
  Page page;
  CallingPage c{page.app, page.window, "main", testing::test_manifest()};
  EXPECT_EQ(rejection(dispatch_shell_command("window.label", Json::object(), c, table)),
            "command window.label failed: display gone");
  // Only the prefix is checked, since the rest of the text comes from the argument lookup and may
  // change.
  EXPECT_NE(rejection(dispatch_shell_command("app.name", Json::object(), c, table)).find("command app.name failed: "),
            std::string::npos);
}

}  // namespace
}  // namespace fern
