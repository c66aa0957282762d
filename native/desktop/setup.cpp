#include "desktop/setup.h"

#include "commands/window_commands.h"
#include "desktop/desktop_integration.h"
#include "platform/window.h"
#include "update_commands.h"

namespace fern {

void emit_go_tab(App& app, std::string_view tab) { app.emit_to_all("go-tab", std::string(tab)); }

void on_second_instance(App& app, const SecondLaunch&) {
  if (Window* dash = app.window_by_label("dashboard")) bring_forward(*dash);
  emit_go_tab(app, "home");
  app.emit_to_all("welcome");
}

std::optional<std::string> setup_app(App& app) {
  if (Window* pill = app.window_by_label("main")) pill->set_always_on_top(true);
  // Whatever the window manager does with them, the windows stay where the user can reach them.
  keep_windows_reachable(app);

  // Desktop integration: launch at login's first-run rule, then the tray.
  apply_launch_at_login_default(app);
  if (auto error = build_tray(app)) return error;

  startup_update_check(app);
  start_update_check_loop(app);
  return std::nullopt;
}

}  // namespace fern
