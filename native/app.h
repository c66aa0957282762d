// The running program as command bodies and facilities see it.
#pragma once

#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/say.h"
#include "store/json_store.h"

namespace fern {

class Window;
struct DesktopFacilities;

class App {
 public:
  virtual ~App() = default;
  // Sends an event to both pages; callable from any thread.
  virtual void emit_to_all(std::string_view event, const Json& payload = nullptr) = 0;
  // Sends an event to the page in the window of that label, if there is one; UI thread.
  virtual void emit_to(std::string_view label, std::string_view event, const Json& payload) = 0;
  // The page in the window of that label has a listener for the event (it says so once per event
  // and page load); UI thread.
  virtual void note_listener(std::string_view label, std::string_view event) = 0;
  // UI thread only.
  virtual Window* window_by_label(std::string_view label) = 0;
  // Ends the process once with the code; callable from any thread.
  virtual void exit_app(int code) = 0;
  // The one way out the program chooses (the tray's Quit, a quit signal, an update's install): the
  // pages are told to save, and the process ends with code 0 once the pill page says it has saved or
  // the quit fallback's delay later. `hand_over`, when given, runs on the way out once the windows
  // are hidden, just before the process ends. UI thread.
  virtual void quit(std::function<void()> hand_over) = 0;
  // The process's arguments, the program path first.
  virtual const std::vector<std::string>& args() const = 0;
  // Whether the pages have been loaded again after their process ended; they then come back as
  // they were, like a start at login, and no window shows itself or takes the focus.
  virtual bool pages_reloaded() const { return false; }
  // The desktop's pieces and the facilities set up on them.
  virtual DesktopFacilities& desktop() = 0;
};

// Runs work on the UI thread's main loop; callable from any thread.
void post_to_ui(std::function<void()> work);

// Runs a handler that C code called (a signal, a D-Bus method, a key grab): whatever it throws
// ends here, written to the error stream, and never unwinds through the caller's frames.
template <typename F>
void run_guarded(const char* where, F&& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& e) {
    say(std::string(where) + " failed: " + e.what());
  } catch (...) {
    say(std::string(where) + " failed");
  }
}

}  // namespace fern
