// The tray: its menu and icon, and what their clicks do.
#include "desktop/desktop_integration.h"

#include "commands/window_commands.h"
#include "desktop/setup.h"
#include "platform/say.h"
#include "platform/window.h"

namespace fern {

namespace {

// The tray is the program's handle, but a desktop without a session bus has nowhere to show it:
// the pill and the dashboard work without it, so the program says why once and runs on.
void say_without_tray(std::string_view why) { say("running without a tray icon: " + std::string(why)); }

}  // namespace

std::optional<std::string> build_tray(App& app) {
  const DesktopFacilities& f = app.desktop();
  if (!f.tray_rgba || f.tray_width <= 0 || f.tray_height <= 0) {
    return std::string("no default window icon");
  }
  TrayConfig config;
  config.id = std::string(kIdentifier);
  config.title = "Fernstroll";
  config.tooltip = std::string(kTrayTooltip);
  config.items = tray_menu_items();
  config.rgba = f.tray_rgba;
  config.width = f.tray_width;
  config.height = f.tray_height;
  config.on_menu = [&app](std::string_view id) { run_guarded("tray menu", [&] { on_tray_menu_event(app, id); }); };
  config.on_icon = [&app](const TrayIconEvent& e) { run_guarded("tray icon", [&] { on_tray_icon_event(app, e); }); };
  config.on_gone = [](std::string_view why) { say_without_tray(why); };
  auto failure = app.desktop().tray.create(std::move(config));
  if (!failure) return std::nullopt;
  if (failure->no_bus) {
    say_without_tray(failure->text);
    return std::nullopt;
  }
  return failure->text;
}

void on_tray_menu_event(App& app, std::string_view id) {
  if (id == "open") {
    // As a second launch does: the tab is asked for even when there is no dashboard to show.
    if (Window* dash = app.window_by_label("dashboard")) bring_forward(*dash);
    emit_go_tab(app, "overview");
  } else if (id == "toggle") {
    toggle_pill(app);
  } else if (id == "quit") {
    request_quit(app);
  }
}

void on_tray_icon_event(App& app, const TrayIconEvent& e) {
  if (e.kind == TrayIconEventKind::Click && e.button == TrayButton::Left &&
      e.state == TrayButtonState::Released) {
    toggle_pill(app);
  }
}

void toggle_pill(App& app) { app.emit_to_all("persist-toggle"); }

}  // namespace fern
