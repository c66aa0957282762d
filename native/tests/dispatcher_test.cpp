/*
 * Checks how a command call is matched to a table row, has its arguments checked, runs a body and
 * is settled. Most tests use small tables of their own, passed in place of the program's, and look
 * at two things: whether the name was handled and which outcome came back. Calls can enter as a
 * name with parsed arguments or as the raw text of a whole call, which is taken only in one exact
 * form. Bodies that answer through a responder may do so from another thread, so their test waits
 * under a lock.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "commands/commands.h"
#include "fakes.h"

namespace fern {
namespace {

using testing::FakeApp;
using testing::FakeWindow;

// Answers under other keys than it reads (width comes back as w), so a test can tell values
// fetched through Args from an echo of the input object.
Outcome echo_body(CallContext&, const Args& a) {
  return Json{{"w", a.number("width")}, {"on", a.boolean("on")}, {"s", a.string("s")}, {"any", a.any("any")}};
}

const std::vector<CommandSpec>& table() {
  static const std::vector<CommandSpec> t = {
      {"echo_all", {{"width", ArgKind::Number}, {"on", ArgKind::Bool}, {"s", ArgKind::String}, {"any", ArgKind::Any}},
       echo_body},
      {"no_args", {}, [](CallContext&, const Args&) -> Outcome { return Json(nullptr); }},
      {"refuses", {}, [](CallContext&, const Args&) -> Outcome { return Rejection{"no config dir"}; }},
  };
  return t;
}

// An unknown name leaves handled false and no outcome. A known one is handled even when its
// arguments are refused; the refusal is then the outcome.
struct Call {
  bool handled;
  std::optional<Outcome> outcome;
};

// Only for commands that answer before dispatch returns: the callback writes to a local, and the
// app and window end with this function, so a later answer would touch dead objects. Tests of late
// answers keep their own app, window and lock.
Call call(std::string_view name, const Json& args, std::span<const CommandSpec> t = table()) {
  FakeApp app;
  FakeWindow window;
  Call c{false, std::nullopt};
  c.handled = dispatch_command(name, args, CallContext{app, &window, "main"}, [&](Outcome o) { c.outcome = o; }, t);
  return c;
}

// nested(2) is "[[]]".
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Folds the three possible results into text, so a failed comparison shows whether the call was
// never settled, was answered, or was rejected with other words.
std::string rejection(const Call& c) {
  if (!c.outcome) return "<unsettled>";
  auto* r = std::get_if<Rejection>(&*c.outcome);
  return r ? r->text : "<answered>";
}

TEST(Dispatcher, UnknownNamesAreNotHandled) {
  // Near misses of real names: a prefix, other case, a trailing space, a longer name with a known
  // start. Each must count as unknown and must not settle the call.
  for (std::string_view name : {"", "no_ar", "NO_ARGS", "no_args ", "echo_all_and_more_xx", "nope_nope"}) {
    Call c = call(name, Json::object());
    EXPECT_FALSE(c.handled) << name;
    EXPECT_FALSE(c.outcome.has_value()) << name;
  }
  EXPECT_EQ(unknown_command_text("get_idle"), "command get_idle not found");
}

TEST(Dispatcher, TheProgramHasExactlyItsThirtyTwoCommands) {
  const std::set<std::string_view> want = {
      "load_config", "save_config", "resize", "resize_on_monitor", "move_window", "get_bounds",
      "cursor_inside", "show_window", "hide_window", "start_drag", "get_autostart", "set_autostart",
      "open_dashboard", "close_dashboard", "set_overlay_aot", "load_usage", "save_usage", "load_notes",
      "save_notes", "win_minimize", "win_toggle_maximize", "show_self", "install_update", "pending_update",
      "enable_hotkeys", "get_idle_secs", "launched_minimized", "get_active_app", "get_app_icon",
      "check_for_updates", "quit_app", "update_mode"};
  std::set<std::string_view> have;
  // A repeated name would vanish in the set and the comparison below would still pass, so the
  // insertion itself is checked.
  for (const CommandSpec& c : command_table()) EXPECT_TRUE(have.insert(c.name).second) << c.name;
  EXPECT_EQ(have, want);
  // Not in the set: answered "not found" by the shell.
  EXPECT_FALSE(call("poll_activity", Json{{"grace", 20}}, command_table()).handled);
}

TEST(Dispatcher, ACommandOfAnyNameLengthIsARowAndOthersAreUnknown) {
  // The table's names are 1 and 64 characters long. The unknown ones sit around those lengths: 0,
  // 2, 65 and far beyond at 1000.
  const std::string longest(64, 'x');
  const std::vector<CommandSpec> t = {
      {"q", {}, [](CallContext&, const Args&) -> Outcome { return Json("short"); }},
      {longest, {}, [](CallContext&, const Args&) -> Outcome { return Json("long"); }},
  };
  EXPECT_EQ(std::get<Json>(*call("q", Json::object(), t).outcome), "short");
  EXPECT_EQ(std::get<Json>(*call(longest, Json::object(), t).outcome), "long");
  for (const std::string& unknown : {std::string(), std::string("qq"), longest + "x", std::string(1000, 'q')})
    EXPECT_FALSE(call(unknown, Json::object(), t).handled) << unknown.size();
}

TEST(Dispatcher, ArgumentKindsAreStrict) {
  // The extra key is ignored and null is a proper value for an Any argument, though the bad rows
  // show that null is refused for a number.
  const Json good = {{"width", 2.5}, {"on", true}, {"s", "x"}, {"any", nullptr}, {"extra", 1}};
  Call ok = call("echo_all", good);
  ASSERT_TRUE(ok.handled);
  EXPECT_EQ(std::get<Json>(*ok.outcome), (Json{{"w", 2.5}, {"on", true}, {"s", "x"}, {"any", nullptr}}));

  struct Case {
    const char* key;
    Json value;
  } bad[] = {
      {"width", "200"}, {"width", nullptr}, {"width", true}, {"on", 1}, {"on", "true"}, {"s", 5}, {"s", Json::array()},
  };
  for (const Case& b : bad) {
    // Each row spoils one argument of an otherwise good call, so the key named in the rejection
    // can only be the spoiled one.
    Json args = good;
    args[b.key] = b.value;
    Call c = call("echo_all", args);
    EXPECT_TRUE(c.handled);
    EXPECT_NE(rejection(c).find(std::string("`") + b.key + "`"), std::string::npos) << rejection(c);
  }
}

TEST(Dispatcher, MissingArgumentsRejectInReadingOrder) {
  // Width, s and any are all missing, and the first in the row's own order is the one named. The
  // array below has no keys at all and gets the same text.
  Call c = call("echo_all", Json{{"on", true}});
  EXPECT_EQ(rejection(c), "command echo_all missing required key width");
  Call not_object = call("echo_all", Json::array({1}));
  EXPECT_EQ(rejection(not_object), "command echo_all missing required key width");
}

TEST(Dispatcher, BodyRejectionsPassThrough) {
  EXPECT_EQ(rejection(call("refuses", Json::object())), "no config dir");
  Call c = call("no_args", Json{{"anything", 1}});
  EXPECT_EQ(std::get<Json>(*c.outcome), nullptr);
}

TEST(Dispatcher, OnlyTheBridgesExactFormOfATextCommandsCallSkipsTheTree) {
  // Static because the body sits in a static table and captures nothing; it reports through these,
  // and every case resets them first.
  static std::string got;
  static bool parsed;
  // The third slot is a body that answers at once, the fourth one that answers through a
  // responder, the fifth one that takes the argument's checked text. Only a row with the fifth can
  // be served from raw text.
  static const std::vector<CommandSpec> t = {
      {"keep_text", {{"doc", ArgKind::Any}}, nullptr, nullptr,
       [](CallContext&, const CheckedJson& value) -> Outcome {
         got = value.text;
         parsed = value.value.has_value();
         return Json(nullptr);
       }},
      {"echo_all", {{"any", ArgKind::Any}}, echo_body},  // no text body
  };
  // Leaves the arguments object and the call open, so a complete case adds its value and two
  // closing braces.
  const std::string head = R"({"t":"invoke","cmd":"keep_text","args":{"doc":)";
  // The two objects around it make the call 129 levels deep, yet it is taken; a value of 128
  // levels is not. The table keeps a pointer into this string, so it must outlive the cases.
  const std::string deepest = nested(127);  // the limit is the value's, not the call's
  struct Case {
    std::string call;
    const char* value;  // what the body receives; nullptr: not taken, the caller parses the call
    bool parsed = false;  // it comes with its value, to be written anew
  } cases[] = {
      {head + R"({"b":1,"a":[2,{}]}}})", R"({"b":1,"a":[2,{}]})", true},  // keys out of order
      {head + R"({"a":[2,{}],"b":1}}})", R"({"a":[2,{}],"b":1})"},
      {head + R"([]}})", "[]"},
      {head + R"("}}"}})", R"("}}")"},
      {head + R"([1, 2]}})", "[1, 2]", true},
      {head + deepest + "}}", deepest.c_str()},
      {head + nested(128) + "}}", nullptr},
      {head + R"(["\ud800"]}})", nullptr},                          // a lone surrogate
      {head + "\xEF\xBB\xBF[]}}", nullptr},                         // a byte-order mark
      {head + R"({"a":}}})", nullptr},                                // not JSON
      {head + R"({"a":1}},"args":{"doc":{"b":2}}})", nullptr},     // a second args behind the first
      {head + R"({"a":1}}} )", nullptr},                              // anything after the call
      {head + R"({"a":1}})", nullptr},                                // the call left open
      {head + nested(130) + "}}", nullptr},
      {R"({"t": "invoke","cmd":"keep_text","args":{"doc":1}})", nullptr},  // laid out otherwise
      {R"({"t":"invoke","cmd":"keep_text","args":{"doc":1,"x":2}})", nullptr},
      {R"({"t":"invoke","cmd":"echo_all","args":{"any":1}})", nullptr},
      {R"({"t":"emit","cmd":"keep_text","args":{"doc":1}})", nullptr},
      {R"({"t":"invoke","cmd":"keep_text","args":{"doc":)", nullptr},
  };
  for (const Case& c : cases) {
    got = "<none>";
    parsed = false;
    FakeApp app;
    FakeWindow window;
    std::optional<Outcome> answer;
    const bool taken = dispatch_call_text(c.call, CallContext{app, &window, "main"}, [&](Outcome o) { answer = o; }, t);
    EXPECT_EQ(taken, c.value != nullptr) << c.call.substr(0, 90);
    // A call that is not taken must not be answered either, since the caller goes on to handle it
    // and would settle it a second time.
    EXPECT_EQ(answer.has_value(), taken) << c.call.substr(0, 90);
    EXPECT_EQ(got, c.value ? c.value : "<none>") << c.call.substr(0, 90);
    EXPECT_EQ(parsed, c.parsed) << c.call.substr(0, 90);
  }
}

TEST(Dispatcher, AFaultInABodyIsARejectionAndTheCallIsSettledOnce) {
  // Covers an error thrown by a direct body, a read of the wrong kind that the Any argument let
  // through, and an error thrown by a responder body before and after its answer.
  static const std::vector<CommandSpec> faulty = {
      {"throws_now", {}, [](CallContext&, const Args&) -> Outcome { throw std::runtime_error("no display"); }},
      {"reads_wrong", {{"on", ArgKind::Any}}, [](CallContext&, const Args& a) -> Outcome { return Json(a.number("on")); }},
      {"throws_later", {}, nullptr,
       [](CallContext, Args, Responder) { throw std::runtime_error("worker fault"); }},
      {"answers_then_throws", {}, nullptr,
       [](CallContext, Args, Responder respond) {
         respond(Json("done"));
         throw std::runtime_error("after the answer");
       }},
  };
  EXPECT_EQ(rejection(call("throws_now", Json::object(), faulty)), "command throws_now failed: no display");
  EXPECT_NE(rejection(call("reads_wrong", Json{{"on", "x"}}, faulty)).find("command reads_wrong failed: "),
            std::string::npos);

  for (const char* name : {"throws_later", "answers_then_throws"}) {
    // The answer may come from another thread, so the list is only touched under this lock.
    std::mutex mu;
    std::condition_variable cv;
    std::vector<Outcome> answers;
    FakeApp app;
    FakeWindow window;
    ASSERT_TRUE(dispatch_command(name, Json::object(), CallContext{app, &window, "main"},
                                 [&](Outcome o) {
                                   std::lock_guard lock(mu);
                                   answers.push_back(std::move(o));
                                   cv.notify_all();
                                 },
                                 faulty));
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return !answers.empty(); })) << name;
    // Released during the pause so that a wrong second answer could get in and be counted; held,
    // it would block that answer and hide the fault.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // room for a second answer, which must not come
    lock.lock();
    ASSERT_EQ(answers.size(), 1u) << name;
    if (std::string_view(name) == "throws_later") {
      EXPECT_EQ(std::get<Rejection>(answers[0]).text, "command throws_later failed: worker fault");
    } else {
      // The error thrown after the answer changes nothing: the first outcome stands.
      EXPECT_EQ(std::get<Json>(answers[0]), "done");
    }
  }
}

}  // namespace
}  // namespace fern
