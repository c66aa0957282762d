// The shell's own script-interface commands with their whole table: arbitrary JSON arguments through
// the grant and the argument checks into the bodies, against the unit tests' fake window and program.
#include <string>

#include "bridge/shell_commands.h"
#include "fakes.h"
#include "fuzz_entry.h"
#include "manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fern;
  static testing::FakeApp app;
  static testing::FakeWindow pill{"main"}, dash{"dashboard"};
  static const Manifest manifest = build_manifest();
  static const bool ready = [] {
    app.windows = {&pill, &dash};
    return true;
  }();
  (void)ready;
  if (size < 2) return 0;
  const auto& table = shell_command_table();
  // First byte: the command (now and then a name that is not in the table); second: the calling
  // page; the rest: the arguments as the bridge hands them over.
  const std::string name = data[0] == 0xFF ? "window.close" : std::string(table[data[0] % table.size()].name);
  testing::FakeWindow& caller = data[1] & 1 ? dash : pill;
  const Json args = Json::parse(data + 2, data + size, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) return 0;
  CallingPage call{app, caller, std::string(caller.label()), manifest};
  (void)dispatch_shell_command(name, args, call);
  app.events.clear();
  app.targeted.clear();
  return 0;
}
