#include "bridge/page_bridge.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bridge/bridge_layout.h"
#include "fakes.h"

namespace fern {
namespace {

using testing::FakeApp;
using testing::FakeWindow;

// What the page would receive, as one line: "rejected: ...", "answered: ..." or
// "marked: MARK TEXT" (TEXT "-" when none comes).
struct FakeReply final : CallReply {
  void reject(std::string text) override { got.push_back("rejected: " + text); }
  void answer(std::string json_text) override { got.push_back("answered: " + json_text); }
  void answer_marked(std::string mark, std::optional<std::string> json_text) override {
    got.push_back("marked: " + mark + " " + json_text.value_or("-"));
  }
  std::vector<std::string> got;
};

int text_calls = 0;

const std::vector<CommandSpec>& commands() {
  static const std::vector<CommandSpec> t = {
      {"echo_args", {{"any", ArgKind::Any, true}},
       [](CallContext&, const Args& a) -> Outcome { return a.has("any") ? a.any("any") : Json("none"); }},
      {"written", {}, [](CallContext&, const Args&) -> Outcome { return JsonText{R"({"z":1})"}; }},
      {"refuses", {}, [](CallContext&, const Args&) -> Outcome { return Rejection{"no config dir"}; }},
      {"keep_text", {{"doc", ArgKind::Any}}, nullptr, nullptr,
       [](CallContext&, const CheckedJson& value) -> Outcome {
         ++text_calls;
         return JsonText{"\"kept " + std::string(value.text) + "\""};
       }},
  };
  return t;
}

struct Page {
  Page() { app.windows = {&window}; }
  std::vector<std::string> send(std::optional<std::string_view> message) {
    auto reply = std::make_shared<FakeReply>();
    route_call(message, CallingPage{app, window, "main", testing::test_manifest()}, reply, commands());
    return reply->got;
  }
  FakeApp app;
  FakeWindow window{"main"};
};

TEST(PageBridge, EachMessageIsRoutedToItsTableAndAnsweredOnce) {
  struct Case {
    std::optional<std::string_view> message;
    const char* answer;
    const char* event = nullptr;  // what the program was asked to send to every page, as name payload
  } cases[] = {
      {R"({"t":"invoke","cmd":"echo_args","args":{"any":{"b":1,"a":[2]}}})", R"(answered: {"a":[2],"b":1})"},
      {R"({"args":{"any":3},"cmd":"echo_args","t":"invoke"})", "answered: 3"},  // keys in any order
      {R"({"t":"invoke","cmd":"echo_args"})", R"(answered: "none")"},             // no args: none given
      {R"({"t":"invoke","cmd":"written","args":{}})", R"(answered: {"z":1})"},
      {R"({"t":"invoke","cmd":"refuses","args":{}})", "rejected: no config dir"},
      {R"({"t":"invoke","cmd":"keep_text","args":{"doc":[1]}})", R"(answered: "kept [1]")"},
      {R"({"t":"invoke","cmd":"keep_text","args":{}})", "rejected: command keep_text missing required key doc"},
      {R"({"t":"invoke","cmd":"nothing","args":{}})", "rejected: command nothing not found"},
      {R"({"t":"invoke","cmd":5})", "rejected: command  not found"},
      {R"({"t":"shell","cmd":"window.label","args":{}})", R"(answered: "main")"},
      {R"({"t":"shell","cmd":"event.emit","args":{"event":"stand-up","payload":{"b":1,"a":2}}})", "answered: null",
       R"(stand-up {"a":2,"b":1})"},
      {R"({"t":"shell","cmd":"window.show","args":{}})", "rejected: window.show not allowed on window main"},
      {R"({"t":"shell","cmd":"echo_args","args":{}})", "rejected: echo_args not allowed on window main"},
      // The page's events go one way, by their own handler: a call of that kind is no call.
      {R"({"t":"emit","event":"stand-up","payload":null})", "rejected: malformed call"},
      {R"({"t":"nope"})", "rejected: malformed call"},
      {R"({"t":5,"cmd":"echo_args"})", "rejected: malformed call"},
      {R"({"cmd":"echo_args"})", "rejected: malformed call"},
      {"[]", "rejected: malformed call"},
      {"not json", "rejected: malformed call"},
      {"", "rejected: malformed call"},
      {std::nullopt, "rejected: malformed call"},  // not text at all
  };
  for (const Case& c : cases) {
    const std::string shown(c.message.value_or("<not text>"));
    Page page;
    EXPECT_EQ(page.send(c.message), std::vector<std::string>{c.answer}) << shown;
    std::vector<std::string> events;
    for (const auto& [name, payload] : page.app.events) events.push_back(name + " " + payload.dump());
    EXPECT_EQ(events, c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{}) << shown;
  }
}

TEST(PageBridge, AHeldCallIsAnsweredByItsMarkAndWithTheTextOnlyWhenThePageHoldsAnother) {
  const std::string answer = R"({"a":[2],"b":1})";
  const std::string mark = text_mark(answer);
  ASSERT_EQ(mark.size(), 32u);
  EXPECT_NE(text_mark(answer + " "), mark);
  const std::string call = R"({"t":"invoke","cmd":"echo_args","args":{"any":{"b":1,"a":[2]}},"have":")";
  struct Case {
    std::string have;
    std::string got;
  } cases[] = {
      {"", "marked: " + mark + " " + answer},  // the page holds nothing yet
      {mark, "marked: " + mark + " -"},
      {std::string(32, '0'), "marked: " + mark + " " + answer},
  };
  for (const Case& c : cases) EXPECT_EQ(Page().send(call + c.have + "\"}"), std::vector<std::string>{c.got}) << c.have;

  // An answer written as text is marked as the same text; a rejection is a rejection.
  EXPECT_EQ(Page().send(R"({"t":"invoke","cmd":"written","args":{},"have":""})"),
            std::vector<std::string>{"marked: " + text_mark(R"({"z":1})") + R"( {"z":1})"});
  EXPECT_EQ(Page().send(R"({"t":"invoke","cmd":"refuses","args":{},"have":""})"),
            std::vector<std::string>{"rejected: no config dir"});
  // A mark of another kind is no mark: the plain answer.
  EXPECT_EQ(Page().send(R"({"t":"invoke","cmd":"written","args":{},"have":5})"),
            std::vector<std::string>{R"(answered: {"z":1})"});
}

TEST(PageBridge, AnEventOfThePageIsReadOrDropped) {
  struct Case {
    const char* message;
    const char* read;  // name payload; nullptr: dropped
  } cases[] = {
      {R"({"event":"hud-state","payload":{"s":1}})", R"(hud-state {"s":1})"},
      {R"({"event":"config-changed"})", "config-changed null"},
      {R"({"event":"Bad","payload":1})", nullptr},
      {R"({"event":5})", nullptr},
      {R"({"payload":1})", nullptr},
      {"[]", nullptr},
      {"{", nullptr},
  };
  for (const Case& c : cases) {
    const auto event = read_event(c.message);
    EXPECT_EQ(event ? event->name + " " + event->payload.dump() : "<dropped>", c.read ? c.read : "<dropped>")
        << c.message;
  }
}

struct FakeSink final : EventSink {
  bool shown() const override { return visible; }
  void deliver(std::string_view event, const std::string& payload_text) override {
    delivered.push_back(std::string(event) + " " + payload_text);
  }
  bool visible = false;
  std::vector<std::string> delivered;
};

TEST(PageBridge, TheLatestOnlyStateWaitsForAShownPageThatListensAndOnlyTheLatestGoes) {
  FakeSink sink;
  PageEvents events(sink);
  using List = std::vector<std::string>;

  events.send("config-changed", "null");  // every other event goes at once, shown or not
  events.send(kHudState, "1");
  events.send(kHudState, "2");
  EXPECT_EQ(sink.delivered, List{"config-changed null"});
  events.listening_to(kHudState);  // listening, but hidden
  EXPECT_EQ(sink.delivered, List{"config-changed null"});
  sink.visible = true;
  events.shown();
  EXPECT_EQ(sink.delivered, (List{"config-changed null", "hud-state 2"}));
  events.shown();  // nothing is held any more
  events.send(kHudState, "3");
  EXPECT_EQ(sink.delivered, (List{"config-changed null", "hud-state 2", "hud-state 3"}));

  // A page that loads again listens to nothing until it says so; shown, it takes the latest then.
  sink.delivered.clear();
  events.loading();
  events.send(kHudState, "4");
  events.send(kHudState, "5");
  events.shown();
  EXPECT_EQ(sink.delivered, List{});
  events.listening_to("go-tab");
  EXPECT_EQ(sink.delivered, List{});
  events.listening_to(kHudState);
  EXPECT_EQ(sink.delivered, List{"hud-state 5"});
  sink.visible = false;
  events.send(kHudState, "6");
  EXPECT_EQ(sink.delivered, List{"hud-state 5"});
}

TEST(PageBridge, ReloadsGoAtOnceAFewTimesThenEverMoreSlowlyAndStartOverOnceRecovered) {
  using std::chrono::milliseconds;
  using namespace std::chrono_literals;
  ReloadBackoff backoff;
  auto now = ReloadBackoff::Clock::time_point{} + 10min;
  EXPECT_FALSE(backoff.ever_reloaded());
  // Each end a second after the reload before it: three at once, then 1 s doubling to a minute.
  std::vector<long long> waits;
  for (int i = 0; i < 12; ++i) {
    const milliseconds wait = backoff.after_end(now);
    waits.push_back(wait.count());
    now += wait;
    backoff.reloaded(now);
    now += 1s;
  }
  EXPECT_TRUE(backoff.ever_reloaded());
  EXPECT_EQ(waits, (std::vector<long long>{0, 0, 0, 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
  // Pages that stayed up a minute have recovered: the next end goes at once again.
  now += 1min;
  EXPECT_EQ(backoff.after_end(now), milliseconds(0));
  backoff.reloaded(now);
  EXPECT_EQ(backoff.after_end(now + 1s), milliseconds(0));
}

// The page's bridge script itself, run by node: what it writes is what this side reads, and a
// call of a command with a text body takes the fast path (a change of its key order fails here
// instead of silently parsing every save).
Json bridge_script_messages(const Json& calls) {
  const std::string command = std::string("'") + FERN_NODE + "' '" + FERN_BRIDGE_CALLS + "' '" + FERN_BRIDGE_SCRIPT +
                              "' '" + calls.dump() + "'";
  std::FILE* out = ::popen(command.c_str(), "r");
  if (!out) return nullptr;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  if (::pclose(out) != 0) return nullptr;
  return Json::parse(text, nullptr, false);
}

TEST(PageBridge, WhatTheBridgeScriptWritesIsWhatThisSideReads) {
  std::vector<const CommandSpec*> text_commands;
  Json calls = Json::array();
  for (const CommandSpec& c : command_table()) {
    if (!c.text_body) continue;
    text_commands.push_back(&c);
    calls.push_back({"invoke", c.name, {{std::string(c.args[0].name), {{"b", 1}, {"a", "\u00e9"}}}}});
  }
  ASSERT_FALSE(text_commands.empty());
  calls.push_back({"invoke", "keep_text", {{"doc", {1}}}});
  calls.push_back({"invokeText", "echo_args", {{"any", 2}}});
  calls.push_back({"shell", "window.label"});
  calls.push_back({"listen", "hud-state"});
  calls.push_back({"emit", "stand-up", {{"n", 1}}});
  const Json posted = bridge_script_messages(calls);
  ASSERT_TRUE(posted.is_array() && posted.size() == calls.size()) << posted.dump();
  auto text = [&](size_t i, const char* to) {
    EXPECT_EQ(posted[i]["to"], to) << i;
    return posted[i]["text"].get<std::string>();
  };

  // The program's own text-bodied commands, each under a table of that one row with a body that
  // says it was reached by its text.
  size_t i = 0;
  for (const CommandSpec* c : text_commands) {
    const std::vector<CommandSpec> only = {{c->name, c->args, nullptr, nullptr,
                                            [](CallContext&, const CheckedJson&) -> Outcome { return Json("text"); }}};
    FakeApp app;
    FakeWindow window;
    std::optional<Outcome> answer;
    const std::string call = text(i++, "fern");
    EXPECT_TRUE(dispatch_call_text(call, CallContext{app, &window, "main"}, [&](Outcome o) { answer = o; }, only))
        << call;
    EXPECT_TRUE(answer && std::get<Json>(*answer) == "text") << call;
  }
  Page page;
  text_calls = 0;
  EXPECT_EQ(page.send(text(i++, "fern")), std::vector<std::string>{R"(answered: "kept [1]")"});
  EXPECT_EQ(text_calls, 1);
  EXPECT_EQ(page.send(text(i++, "fern")), std::vector<std::string>{"marked: " + text_mark("2") + " 2"});
  EXPECT_EQ(page.send(text(i++, "fern")), std::vector<std::string>{R"(answered: "main")"});
  EXPECT_EQ(page.send(text(i++, "fern")), std::vector<std::string>{"answered: null"});
  EXPECT_EQ(page.app.listeners, (std::vector<std::pair<std::string, std::string>>{{"main", "hud-state"}}));
  const auto event = read_event(text(i++, "fernEmit"));
  ASSERT_TRUE(event);
  EXPECT_EQ(event->name, "stand-up");
  EXPECT_EQ(event->payload, (Json{{"n", 1}}));
}

}  // namespace
}  // namespace fern
