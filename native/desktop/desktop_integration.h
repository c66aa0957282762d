// The program's side of the desktop: the facilities start-up sets up (desktop_integration.cpp),
// launch at login (launch_at_login.cpp), the tray's handlers (tray_handlers.cpp), the quit sequence
// (quit_sequence.cpp), the hotkeys (hotkey_handlers.cpp) and the bodies of the probe, autostart and
// hotkey commands (desktop_commands.cpp). Everything here reaches the system through the platform's
// interfaces, so it runs the same on fakes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app.h"
#include "commands/commands.h"
#include "commands/window_commands.h"
#include "platform/autostart.h"
#include "platform/hotkeys.h"
#include "platform/monitor_watch.h"
#include "platform/probes.h"
#include "platform/tray.h"

namespace fern {

// The quit fallback's wait: the pages get 1.2 s to save.
inline constexpr std::chrono::milliseconds kQuitFallbackDelay{1200};

// The desktop as the program holds it: the platform's pieces and what start-up sets up beside
// them. Touched only on the UI thread, except the probes, which answer on any thread.
struct DesktopFacilities {
  DesktopFacilities(IdleTime& i, ForegroundApp& f, Cursor& c, Tray& t) : idle(i), foreground(f), cursor(c), tray(t) {}

  IdleTime& idle;
  ForegroundApp& foreground;
  Cursor& cursor;
  Tray& tray;
  std::unique_ptr<GlobalHotkeys> hotkeys;  // none without an X11 display
  std::unique_ptr<MonitorWatch> monitors;  // none without a screen
  // What keeping each window reachable last did, by window label.
  std::map<std::string, Correction, std::less<>> corrections;
  std::set<std::string> hotkey_failures_said;  // each failed registration is said once on stderr
  // How long the pages get to save after Quit before the quit fallback ends the process.
  std::chrono::milliseconds quit_fallback_delay = kQuitFallbackDelay;
  AutostartEntry autostart;
  // The tray's image: the manifest's default window icon, alive for the whole process.
  const uint8_t* tray_rgba = nullptr;
  int tray_width = 0;
  int tray_height = 0;
};

// The hotkey facility of the display start-up opened, made with the handler of its presses; none
// when the display has none.
using HotkeyBackend = std::function<std::unique_ptr<GlobalHotkeys>(GlobalHotkeys::Handler)>;

// run_app, once the display is open and before the windows exist: records the executable
// for launch at login, installs the hotkey facility (no combination grabbed yet), keeps
// the tray's image and keeps the windows on the monitors as they change.
void init_desktop_facilities(App& app, const HotkeyBackend& hotkeys, const uint8_t* tray_rgba, int tray_width,
                             int tray_height);

// setup_app: the launch-at-login first-run rule (its failures are ignored) ...
void apply_launch_at_login_default(App& app);
// Where the user's own launch-at-login choice is remembered; none without a data folder.
std::optional<std::filesystem::path> autostart_marker_path();
// ... and the tray with its menu; an error text is fatal to the caller. Without a session bus
// there is no tray: that is said once on the error stream and is no error.
std::optional<std::string> build_tray(App& app);

void on_tray_menu_event(App& app, std::string_view id);
void on_tray_icon_event(App& app, const TrayIconEvent& event);
void toggle_pill(App& app);
// The quit sequence, the one way out for the tray's Quit, a quit signal and an update's install
// (App::quit): the pill page saves and ends the process, and a fallback thread ends it the
// desktop's quit_fallback_delay later whatever the page did.
void request_quit(App& app);
// Body of the quit fallback thread: the pages get the delay to save, then the process ends.
void quit_fallback_exit(App& app);
void on_global_shortcut(App& app, const Hotkey& hotkey, bool pressed);
// enable_hotkeys' work: drops every combination, then takes G before H when `on`.
std::optional<std::string> enable_hotkeys(GlobalHotkeys&, bool on);

Outcome cmd_get_idle_secs(CallContext&, const Args&);
Outcome cmd_get_active_app(CallContext&, const Args&);
Outcome cmd_get_app_icon(CallContext&, const Args&);
Outcome cmd_get_autostart(CallContext&, const Args&);
Outcome cmd_set_autostart(CallContext&, const Args&);
Outcome cmd_enable_hotkeys(CallContext&, const Args&);

}  // namespace fern
