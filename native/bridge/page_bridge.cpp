#include "bridge/page_bridge.h"

#include <sodium.h>

#include <algorithm>

#include "bridge/bridge_layout.h"

namespace fern {

namespace {

// Settles a call's outcome through the reply: a held call by its answer's mark, and with its text
// only when the page holds another, since copying a whole history into the page costs far more
// than hashing it.
void settle(CallReply& reply, const std::optional<std::string>& held, Outcome outcome) {
  if (auto* rejection = std::get_if<Rejection>(&outcome)) return reply.reject(std::move(rejection->text));
  std::string text = std::holds_alternative<JsonText>(outcome) ? std::move(std::get<JsonText>(outcome).text)
                                                               : json_write_compact(std::get<Json>(outcome));
  if (!held) return reply.answer(std::move(text));
  std::string mark = text_mark(text);
  const bool same = !mark.empty() && mark == *held;
  reply.answer_marked(std::move(mark), same ? std::nullopt : std::optional<std::string>(std::move(text)));
}

std::string text_at(const Json& call, std::string_view key) {
  auto it = call.find(key);
  return it != call.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string text_mark(std::string_view text) {
  static const bool ready = sodium_init() >= 0;
  if (!ready) return {};
  unsigned char hash[16];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
  char hex[sizeof hash * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return hex;
}

void route_call(std::optional<std::string_view> message, const CallingPage& page, std::shared_ptr<CallReply> reply,
                std::span<const CommandSpec> commands, std::span<const ShellCommandSpec> shell_commands) {
  auto held = std::make_shared<std::optional<std::string>>();
  Responder respond = [reply, held](Outcome outcome) { settle(*reply, *held, std::move(outcome)); };

  std::optional<Json> call;
  if (message) {
    if (dispatch_call_text(*message, CallContext{page.app, &page.window, page.label}, respond, commands)) return;
    // The call's object and its `args` object wrap the value: the depth limit is the value's.
    call = json_parse(*message, kMaxDepth + 2);
  }
  if (!call || !call->is_object()) return respond(Rejection{"malformed call"});
  const auto found_kind = call->find(bridge_layout::kKind);
  if (found_kind == call->end() || !found_kind->is_string()) return respond(Rejection{"malformed call"});
  const std::string& kind = found_kind->get_ref<const std::string&>();
  // Both sides of the choice are references: a conditional with a temporary on one side would copy
  // the arguments, a whole usage document for every save.
  static const Json kNoArgs = Json::object();
  const auto found = call->find(bridge_layout::kArgs);
  const Json& args = found != call->end() ? *found : kNoArgs;
  const std::string name = text_at(*call, bridge_layout::kCommand);

  if (kind == bridge_layout::kInvoke) {
    if (auto have = call->find(bridge_layout::kHeld); have != call->end() && have->is_string())
      *held = have->get<std::string>();
    if (!dispatch_command(name, args, CallContext{page.app, &page.window, page.label}, respond, commands))
      respond(Rejection{unknown_command_text(name)});
    return;
  }
  if (kind != bridge_layout::kShell) return respond(Rejection{"malformed call"});
  // The shell's own commands, under the manifest's permission set.
  respond(dispatch_shell_command(name, args, page, shell_commands));
}

std::optional<PageEvent> read_event(std::string_view message) {
  std::optional<Json> event = json_parse(message, kMaxDepth + 1);
  if (!event || !event->is_object()) return std::nullopt;
  const auto name = event->find(bridge_layout::kEvent);
  if (name == event->end() || !name->is_string() || !valid_event_name(name->get<std::string>())) return std::nullopt;
  const auto payload = event->find(bridge_layout::kPayload);
  return PageEvent{name->get<std::string>(), payload != event->end() ? std::move(*payload) : Json(nullptr)};
}

void PageEvents::send(std::string_view event, const std::string& payload_text) {
  if (event == kHudState && !(sink_.shown() && listening_.contains(event)))
    held_.insert_or_assign(std::string(event), payload_text);
  else
    sink_.deliver(event, payload_text);
}

void PageEvents::listening_to(std::string_view event) {
  listening_.emplace(event);
  shown();
}

void PageEvents::shown() {
  if (!sink_.shown()) return;
  for (auto it = held_.begin(); it != held_.end();) {
    if (!listening_.contains(it->first)) {
      ++it;
      continue;
    }
    const auto [event, text] = std::move(*it);
    it = held_.erase(it);
    sink_.deliver(event, text);
  }
}

namespace {

// Ends in a row that are loaded again at once; after them each waits twice as long as the one before.
constexpr int kQuickReloads = 3;
constexpr auto kLongestReloadDelay = std::chrono::seconds(60);
// Pages that stayed up this long count as recovered: the next end of their process starts over.
constexpr auto kRecovered = std::chrono::minutes(1);

}  // namespace

std::chrono::milliseconds ReloadBackoff::after_end(Clock::time_point now) {
  quick_ends_ = reloaded_ && now - last_reload_ < kRecovered ? quick_ends_ + 1 : 1;
  if (quick_ends_ <= kQuickReloads) return std::chrono::milliseconds(0);
  const int doublings = std::min(quick_ends_ - kQuickReloads - 1, 6);
  return std::min<std::chrono::milliseconds>(std::chrono::seconds(1) * (1 << doublings), kLongestReloadDelay);
}

void ReloadBackoff::reloaded(Clock::time_point now) {
  reloaded_ = true;
  last_reload_ = now;
}

}  // namespace fern
