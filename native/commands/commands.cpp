/*
 * Checks and runs the program's commands by one of two routes. dispatch_command takes parsed
 * arguments and runs the body at once or on a worker, while dispatch_call_text matches the raw
 * call and hands over the argument's text without building a tree. On both routes run_body turns a
 * throw into a rejection, and a false return means respond was not called, so the caller still
 * owes the page an answer.
 */
#include "commands/commands.h"

#include "async_runtime.h"
#include "bridge/bridge_layout.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace fern {

namespace {

const char* kind_name(ArgKind kind) {
  switch (kind) {
    case ArgKind::Number: return "a number";
    case ArgKind::Bool: return "a boolean";
    case ArgKind::String: return "a string";
    case ArgKind::Any: return "a JSON value";
  }
  return "";
}

bool kind_matches(ArgKind kind, const Json& value) {
  switch (kind) {
    case ArgKind::Number: return value.is_number();
    case ArgKind::Bool: return value.is_boolean();
    case ArgKind::String: return value.is_string();
    case ArgKind::Any: return true;
  }
  return false;
}

}  // namespace

std::string unknown_command_text(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

// Arguments that are not an object count as having no keys, so they pass when everything wanted is
// optional. An optional key that is present is still checked: null for a String is rejected with
// "expected a string, found null".
std::optional<std::string> check_argument(std::string_view command, const Json& args, const ArgSpec& wanted) {
  const std::string key(wanted.name);
  auto it = args.is_object() ? args.find(key) : args.end();
  if (it == args.end()) {
    if (wanted.optional) return std::nullopt;
    return "command " + std::string(command) + " missing required key " + key;
  }
  if (!kind_matches(wanted.kind, *it))
    return "invalid args `" + key + "` for command `" + std::string(command) + "`: expected " +
           kind_name(wanted.kind) + ", found " + it->type_name();
  return std::nullopt;
}

bool dispatch_command(std::string_view name, const Json& args, CallContext ctx, const Responder& respond,
                      std::span<const CommandSpec> table) {
  auto command = std::find_if(table.begin(), table.end(), [&](const CommandSpec& c) { return c.name == name; });
  if (command == table.end()) return false;

  for (const ArgSpec& arg : command->args) {
    if (auto error = check_argument(name, args, arg)) {
      respond(Rejection{*error});
      return true;
    }
  }

  if (command->async_body) {
    // A body that throws after answering must not answer twice.
    auto settled = std::make_shared<std::atomic<bool>>(false);
    // exchange hands back the old value, so only the first caller sees false and answers. Copies
    // of the responder share the one flag through the pointer.
    Responder once = [settled, respond](Outcome outcome) {
      if (!settled->exchange(true)) respond(std::move(outcome));
    };
    // The worker may run after this call has returned, so it takes its own copy of the arguments
    // and context, and the name from the table row instead of the caller's view.
    run_async([name = command->name, body = command->async_body, ctx, owned = Args::owning(args),
               respond = std::move(once)]() mutable {
      Outcome fault = run_body(name, [&]() -> Outcome {
        body(ctx, std::move(owned), respond);
        return Json(nullptr);
      });
      // The null above only marks a body that returned normally; its real answer goes through
      // respond, so nothing but a rejection is passed on here.
      if (std::holds_alternative<Rejection>(fault)) respond(std::move(fault));
    });
    return true;
  }
  respond(run_body(name, [&] { return command->body(ctx, Args::viewing(args)); }));
  return true;
}

bool dispatch_call_text(std::string_view call, CallContext ctx, const Responder& respond,
                        std::span<const CommandSpec> table) {
  const std::string_view head = bridge_layout::invoke_head();
  static constexpr std::string_view kTail = "}}";
  if (!call.starts_with(head) || !call.ends_with(kTail)) return false;
  // Matched piece by piece in place: every call of the page passes here, the poll each second too.
  auto take = [](std::string_view& rest, std::string_view piece) {
    if (!rest.starts_with(piece)) return false;
    rest.remove_prefix(piece.size());
    return true;
  };
  for (const CommandSpec& command : table) {
    if (!command.text_body || command.args.size() != 1) continue;
    std::string_view rest = call.substr(head.size());
    // The piece after the name must match as well, so a command whose name merely begins the
    // called one is passed over. The size test keeps the subtraction below from wrapping.
    if (!take(rest, command.name) || !take(rest, bridge_layout::args_head()) || !take(rest, command.args[0].name) ||
        !take(rest, "\":") || rest.size() < kTail.size())
      continue;
    // Valid on its own, the value is the argument and nothing follows it but the two closings.
    const std::string_view value = rest.substr(0, rest.size() - kTail.size());
    auto checked = json_check(value);
    if (!checked) return false;
    respond(run_body(command.name, [&] { return command.text_body(ctx, *checked); }));
    return true;
  }
  return false;
}

}  // namespace fern
