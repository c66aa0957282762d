// The page bridge without the toolkit: a page's call, as the text its bridge script wrote, routed
// to a command and answered through a small reply interface; the events for a page, sent or held;
// the back-off of reloading pages whose process keeps ending. shell.cpp only hands strings across.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "bridge/shell_commands.h"
#include "commands/commands.h"

namespace fern {

// One call's answer on its way to the page. Exactly one of these is called, once, from any thread.
class CallReply {
 public:
  virtual ~CallReply() = default;
  virtual void reject(std::string text) = 0;
  // The answer's JSON text, keys ascending; the page parses it.
  virtual void answer(std::string json_text) = 0;
  // For a call whose answer the page holds: the answer's mark, and its text only when the page
  // holds another (no text: the page's own copy is the answer).
  virtual void answer_marked(std::string mark, std::optional<std::string> json_text) = 0;
};

// Routes one message of the page's bridge (nullopt: a message that was not text) to its command
// and answers through reply, at once or later from a worker.
void route_call(std::optional<std::string_view> message, const CallingPage& page, std::shared_ptr<CallReply> reply,
                std::span<const CommandSpec> commands = command_table(),
                std::span<const ShellCommandSpec> shell_commands = shell_command_table());

// Tells two answers apart without keeping either: BLAKE2b, 128 bits, in hex; empty when the
// library cannot start.
std::string text_mark(std::string_view text);

// A page's event as its bridge sends it, one way: {"event": NAME, "payload": VALUE}.
struct PageEvent {
  std::string name;
  Json payload;
};
// Nullopt for a malformed one, which is dropped: the page checked the name before sending.
std::optional<PageEvent> read_event(std::string_view message);

// The pill's state for the other page, sent every second: only its latest value matters.
inline constexpr std::string_view kHudState = "hud-state";

// Where one page's events go; the toolkit side shows and delivers.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual bool shown() const = 0;
  virtual void deliver(std::string_view event, const std::string& payload_text) = 0;
};

// The events for one page. Each goes at once, except a latest-only state: a hidden page is not
// woken for a state it cannot show, nor a page for a state it does not listen to (the pill sends
// its own state every second); each takes the latest when it can. UI thread.
class PageEvents {
 public:
  explicit PageEvents(EventSink& sink) : sink_(sink) {}
  void send(std::string_view event, const std::string& payload_text);
  // The loaded page said it listens to the event; what was held for it goes now if it can.
  void listening_to(std::string_view event);
  // The page's window showed: the held events it listens to go.
  void shown();
  // The page loads again: it has none of the listeners of the one before it.
  void loading() { listening_.clear(); }

 private:
  EventSink& sink_;
  std::map<std::string, std::string, std::less<>> held_;  // latest-only events, as text
  std::set<std::string, std::less<>> listening_;
};

// When to load the pages again after their process ended. A page that takes its process down at
// every load is loaded again ever more slowly, never given up on: the pill must come back whenever
// it can, or nothing is counted any more.
class ReloadBackoff {
 public:
  using Clock = std::chrono::steady_clock;
  // The process ended at `now`: how long to wait before loading the pages again. The first few
  // ends in a row go ahead at once; after them each waits twice as long as the one before, at
  // most a minute.
  std::chrono::milliseconds after_end(Clock::time_point now);
  // The pages were loaded again at `now`.
  void reloaded(Clock::time_point now);
  bool ever_reloaded() const { return reloaded_; }

 private:
  int quick_ends_ = 0;  // ends of the process, each within a minute of the reload before it
  Clock::time_point last_reload_{};
  bool reloaded_ = false;
};

}  // namespace fern
