// Start-up's part of the desktop: the facilities set up beside the platform's pieces.
#include "desktop/desktop_integration.h"

#include "commands/window_commands.h"

namespace fern {

void init_desktop_facilities(App& app, const HotkeyBackend& hotkeys, const uint8_t* tray_rgba, int tray_width,
                             int tray_height) {
  DesktopFacilities& d = app.desktop();
  d.tray_rgba = tray_rgba;
  d.tray_width = tray_width;
  d.tray_height = tray_height;
  d.autostart = autostart_entry_for_process(&write_file_atomic);
  d.hotkeys = hotkeys([&app](const Hotkey& hk, bool pressed) {
    run_guarded("hotkey", [&] { on_global_shortcut(app, hk, pressed); });
  });
  d.monitors = watch_monitors([&app] { run_guarded("monitors", [&] { keep_windows_on_monitors(app); }); });
}

}  // namespace fern
