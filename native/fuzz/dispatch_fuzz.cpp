// The dispatcher with the program's whole command table: arbitrary JSON arguments go through the
// real argument checks into the real bodies, which act on fake windows and a throwaway data folder.
// A save that takes the text path writes what the tree path writes.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "commands/commands.h"
#include "fakes.h"
#include "fuzz_entry.h"

namespace {

namespace fs = std::filesystem;
using fern::testing::FakeApp;
using fern::testing::FakeWindow;

// One settling of a call, shared with an asynchronous body that may answer later.
struct Settled {
  std::mutex lock;
  std::condition_variable done;
  int times = 0;
  bool rejected = false;
};

struct World {
  FakeApp app;
  FakeWindow pill{"main"}, dash{"dashboard"};
  World() { app.windows = {&pill, &dash}; }
};

World& world() {
  static World* w = [] {
    // Every file the bodies write lands in a folder of the fuzzer's own; the update check goes to
    // a proxy on a local port where nothing listens.
    static char tmpl[] = "/tmp/fern-fuzz-XXXXXX";
    const char* root = mkdtemp(tmpl);
    fern::fuzz::require(root != nullptr, "a folder of the fuzzer's own");
    const std::string base = root;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(tmpl, ignored);
    });
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    setenv("HOME", base.c_str(), 1);
    setenv("https_proxy", "http://127.0.0.1:9", 1);
    unsetenv("DISPLAY");
    auto* made = new World;
    made->pill.screens = made->dash.screens = {fern::Rect{0, 0, 1920, 1080}, fern::Rect{1920, 0, 1280, 1024}};
    return made;
  }();
  return *w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fern;
  World& w = world();
  if (size < 2) return 0;
  const auto& table = command_table();
  // First byte: the command (a name that is not in the table now and then); second byte: the
  // calling page, whether the call goes as the bridge's text and whether that text is the input's
  // own or the library's writing; the rest: the arguments as the bridge hands them over.
  const std::string name = data[0] == 0xFF ? "no_such_command" : std::string(table[data[0] % table.size()].name);
  FakeWindow& caller = data[1] & 1 ? w.dash : w.pill;
  const Json args = Json::parse(data + 2, data + size, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) return 0;
  // The bridge only ever passes an object; anything else is another program's fault, not the page's.
  if (!args.is_object()) return 0;

  // Neither quit nor an update install may end the fuzzer: the fake app only records the exit.
  auto settled = std::make_shared<Settled>();
  const Responder respond = [settled](Outcome outcome) {
    std::lock_guard<std::mutex> hold(settled->lock);
    ++settled->times;
    settled->rejected = std::holds_alternative<Rejection>(outcome);
    settled->done.notify_all();
  };
  const CallContext ctx{w.app, &caller, std::string(caller.label())};
  // Now and then the call as the bridge writes it, which a text body may take without the tree.
  const std::string args_text =
      data[1] & 4 ? std::string(fuzz::as_text(data + 2, size - 2)) : args.dump();
  const std::string call_text = R"({"t":"invoke","cmd":")" + name + R"(","args":)" + args_text + "}";
  const bool by_text = (data[1] & 2) && dispatch_call_text(call_text, ctx, respond);
  const bool handled = by_text || dispatch_command(name, args, ctx, respond);
  if (!handled) {
    fuzz::require(name == "no_such_command", "every table name is handled");
    return 0;
  }
  std::unique_lock<std::mutex> hold(settled->lock);
  // An asynchronous body (the update check) answers from a worker; it must answer, and only once.
  fuzz::require(settled->done.wait_for(hold, std::chrono::seconds(30), [&] { return settled->times > 0; }),
                "every call is settled");
  fuzz::require(settled->times == 1, "a call is settled once");
  hold.unlock();
  if (by_text && !settled->rejected && (name == "save_usage" || name == "save_notes")) {
    const fs::path file = *app_data_dir() / (name == "save_usage" ? kUsageDoc : kNotesDoc).file;
    const auto text_written = read_file_text(file);
    fuzz::require(text_written && json_written_compact(*text_written), "a saved text is compact, keys in byte order");
    fuzz::require(dispatch_command(name, args, ctx, [](Outcome) {}), "the tree path takes the save too");
    fuzz::require(json_parse(*text_written) == json_parse(read_file_text(file).value_or("")),
                  "both paths write the same value");
  }
  caller.calls.clear();
  w.app.events.clear();
  w.app.exit_codes.clear();
  return 0;
}

