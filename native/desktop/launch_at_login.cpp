// Launch at login: the first-run rule and where its choice is remembered.
#include "desktop/desktop_integration.h"

#include "store/json_store.h"

namespace fern {

std::optional<std::filesystem::path> autostart_marker_path() {
  auto dir = app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / "autostart.json";
}

void apply_launch_at_login_default(App& app) {
  apply_autostart_first_run(app.desktop().autostart, autostart_marker_path());
}

}  // namespace fern
