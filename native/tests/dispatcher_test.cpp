#include <gtest/gtest.h>

#include "commands.h"
#include "fakes.h"

namespace fern {
namespace {

using testing::FakeApp;
using testing::FakeWindow;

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

struct Call {
  bool handled;
  std::optional<Outcome> outcome;
};

Call call(std::string_view name, const Json& args, std::span<const CommandSpec> t = table()) {
  FakeApp app;
  FakeWindow window;
  Call c{false, std::nullopt};
  c.handled = dispatch_command(name, args, CallContext{app, &window, "main"}, [&](Outcome o) { c.outcome = o; }, t);
  return c;
}

std::string rejection(const Call& c) {
  if (!c.outcome) return "<unsettled>";
  auto* r = std::get_if<Rejection>(&*c.outcome);
  return r ? r->text : "<answered>";
}

TEST(Dispatcher, UnknownNamesAreNotHandled) {
  for (std::string_view name : {"", "no_ar", "NO_ARGS", "no_args ", "echo_all_and_more_xx", "nope_nope"}) {
    Call c = call(name, Json::object());
    EXPECT_FALSE(c.handled) << name;
    EXPECT_FALSE(c.outcome.has_value()) << name;
  }
  EXPECT_EQ(unknown_command_text("get_idle"), "command get_idle not found");
}

TEST(Dispatcher, NameLengthGuardMatchesTheRealTable) {
  size_t shortest = SIZE_MAX, longest = 0;
  for (const CommandSpec& c : command_table()) {
    shortest = std::min(shortest, c.name.size());
    longest = std::max(longest, c.name.size());
  }
  EXPECT_GE(shortest, 6u);
  EXPECT_LE(longest, 19u);
}

TEST(Dispatcher, ArgumentKindsAreStrict) {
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
    Json args = good;
    args[b.key] = b.value;
    Call c = call("echo_all", args);
    EXPECT_TRUE(c.handled);
    EXPECT_NE(rejection(c).find(std::string("`") + b.key + "`"), std::string::npos) << rejection(c);
  }
}

TEST(Dispatcher, MissingArgumentsRejectInReadingOrder) {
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

}  // namespace
}  // namespace fern
