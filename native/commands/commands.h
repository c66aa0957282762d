// The command dispatcher: the pages reach the native side only through these named commands.
#pragma once

#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "store/json_store.h"

namespace fern {

class App;
class Window;

struct Rejection {
  std::string text;
};
// An answer already written as compact JSON text, keys ascending; it goes to the page as it is.
struct JsonText {
  std::string text;
};
// A body's answer (null for none) or its rejection text.
using Outcome = std::variant<Json, Rejection, JsonText>;

enum class ArgKind { Number, Bool, String, Any };

struct ArgSpec {
  std::string_view name;
  ArgKind kind;
  bool optional = false;  // may be left out; when given, it must be of its kind
};

// The named arguments of one call, already checked against the command's ArgSpecs. A body that
// runs during the call reads the caller's object in place; one that outlives it owns a copy.
class Args {
 public:
  Args() = default;
  static Args viewing(const Json& object) { return Args(&object); }
  static Args owning(Json object) {
    Args a;
    a.owned_ = std::move(object);
    return a;
  }
  Args(const Args& other) : owned_(other.object()), view_(nullptr) {}
  Args& operator=(const Args&) = delete;
  Args(Args&& other) noexcept = default;

  double number(std::string_view key) const { return at(key).get<double>(); }
  bool boolean(std::string_view key) const { return at(key).get<bool>(); }
  const std::string& string(std::string_view key) const { return at(key).get_ref<const std::string&>(); }
  const Json& any(std::string_view key) const { return at(key); }
  bool has(std::string_view key) const { return object().is_object() && object().contains(key); }

 private:
  explicit Args(const Json* view) : view_(view) {}
  const Json& object() const { return view_ ? *view_ : owned_; }
  const Json& at(std::string_view key) const { return object().at(std::string(key)); }
  Json owned_ = Json::object();
  const Json* view_ = nullptr;
};

// What a body of the program's commands reaches. Unlike CallingPage it has no permission set, since
// the program's commands are the same for every page, and it is copied into a body that answers
// from a worker.
struct CallContext {
  App& app;
  Window* window;     // the calling page's window
  std::string label;  // its label
};

using Responder = std::function<void(Outcome)>;  // settles the call once; any thread
using SyncBody = Outcome (*)(CallContext&, const Args&);
using AsyncBody = void (*)(CallContext, Args, Responder);  // runs on a worker thread
// A body of one argument that takes the argument as the JSON text the page wrote, already checked.
using TextBody = Outcome (*)(CallContext&, const CheckedJson& value);

struct CommandSpec {
  std::string_view name;
  std::vector<ArgSpec> args;
  SyncBody body = nullptr;
  AsyncBody async_body = nullptr;
  TextBody text_body = nullptr;  // the same command, for dispatch_call_text
};

// Every command of the program; adding a command is adding a row.
const std::vector<CommandSpec>& command_table();

// Runs a body; whatever it throws becomes a rejection naming the command, so no fault of one call
// crosses the bridge or ends the program.
template <typename Body>
Outcome run_body(std::string_view command, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    return Rejection{"command " + std::string(command) + " failed: " + e.what()};
  } catch (...) {
    return Rejection{"command " + std::string(command) + " failed"};
  }
}

// The rejection text when the argument is missing or of another kind.
std::optional<std::string> check_argument(std::string_view command, const Json& args, const ArgSpec& wanted);

// Matches the name, checks the arguments and runs the body. Returns false when the name is unknown
// (the caller rejects with unknown_command_text); otherwise respond is called exactly once.
bool dispatch_command(std::string_view name, const Json& args, CallContext ctx, const Responder& respond,
                      std::span<const CommandSpec> table = command_table());

// A call whose text is exactly what the bridge writes for a command with a text body,
// {"t":"invoke","cmd":NAME,"args":{KEY:VALUE}}, runs that body on VALUE's text once json_check
// has taken it: a whole usage document is neither built into a tree nor written out again at every
// save. Returns false, having done nothing, for every other text; the caller then parses the call.
bool dispatch_call_text(std::string_view call, CallContext ctx, const Responder& respond,
                        std::span<const CommandSpec> table = command_table());

std::string unknown_command_text(std::string_view name);

}  // namespace fern
