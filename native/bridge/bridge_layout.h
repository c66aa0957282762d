// How the page's bridge (shell_bridge.js) lays out its messages, for every reader on this side.
// JSON.stringify writes an object literal's keys in the order the literal has them, so a call is
// exactly {"t":KIND,"cmd":NAME,"args":{...}} with "have" after it for a call whose answer the page
// holds; an event is {"event":NAME,"payload":VALUE}. bridge_script_test runs the bridge script
// itself and checks that what it writes takes the fast path.
#pragma once

#include <string>
#include <string_view>

namespace fern::bridge_layout {

inline constexpr std::string_view kKind = "t";
inline constexpr std::string_view kCommand = "cmd";
inline constexpr std::string_view kArgs = "args";
inline constexpr std::string_view kHeld = "have";  // the mark of the answer the page holds
inline constexpr std::string_view kInvoke = "invoke";  // a command of the program's table
inline constexpr std::string_view kShell = "shell";    // a command of the shell's own table
inline constexpr std::string_view kEvent = "event";
inline constexpr std::string_view kPayload = "payload";
// The answer to a call whose answer the page holds: {"mark":MARK} when the page's copy is the answer,
// else {"mark":MARK,"text":TEXT}.
inline constexpr std::string_view kReplyMark = "mark";
inline constexpr std::string_view kReplyText = "text";

// The text of an invoke call up to the command's name: {"t":"invoke","cmd":"
inline const std::string& invoke_head() {
  static const std::string head =
      "{\"" + std::string(kKind) + "\":\"" + std::string(kInvoke) + "\",\"" + std::string(kCommand) + "\":\"";
  return head;
}

// Between the command's name and its one argument's name: ","args":{"
inline const std::string& args_head() {
  static const std::string head = "\",\"" + std::string(kArgs) + "\":{\"";
  return head;
}

}  // namespace fern::bridge_layout
