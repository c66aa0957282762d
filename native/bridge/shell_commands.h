// The shell's own script-interface commands (fernShell.shell): application identity, events,
// read-only window queries and the page's report of what it drew, under the manifest's permission
// set.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "app.h"
#include "commands/commands.h"
#include "manifest.h"
#include "platform/window.h"

namespace fern {

// The page a call comes from, as the shell's own commands see it: the program, the page's window and
// label, and the compiled-in configuration whose permission set says what the page may call.
struct CallingPage {
  App& app;
  Window& window;
  std::string label;
  const Manifest& manifest;
};

using ShellBody = Outcome (*)(const CallingPage&, const Args&);

struct ShellCommandSpec {
  std::string_view name;
  std::vector<ArgSpec> args;
  bool granted;  // whether the manifest's permission set lets a page call it
  ShellBody body;
};

// Every shell command; adding one is adding a row. Whatever moves, sizes, shows or hides a window
// is left out: pages do that through the program's own commands.
const std::vector<ShellCommandSpec>& shell_command_table();

// A page may emit only kebab-case names, so it cannot fake the shell's own notifications.
bool valid_event_name(std::string_view name);

// Grant, argument checks, body: always an answer or a rejection, never an exception. UI thread.
Outcome dispatch_shell_command(std::string_view name, const Json& args, const CallingPage& call,
                               std::span<const ShellCommandSpec> table = shell_command_table());

}  // namespace fern
