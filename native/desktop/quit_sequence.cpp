// The quit sequence: the pages are asked to save and end the process, and a fallback ends it anyway.
#include "desktop/desktop_integration.h"

#include <system_error>
#include <thread>

#include "platform/say.h"

namespace fern {

void request_quit(App& app) {
  app.emit_to_all("quit-requested");
  try {
    std::thread([&app] { quit_fallback_exit(app); }).detach();
  } catch (const std::system_error&) {
    fatal("Fernstroll: cannot start the quit thread");
  }
}

void quit_fallback_exit(App& app) {
  std::this_thread::sleep_for(app.desktop().quit_fallback_delay);
  app.exit_app(0);
}

}  // namespace fern
