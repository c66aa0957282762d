/*
 * Builds the data paths from the environment as plain text, neither creating nor checking anything
 * on disk.
 */
#include "store/data_folder.h"

#include <cstdlib>

#include <glib.h>

namespace fern {
namespace fs = std::filesystem;

std::optional<fs::path> app_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // An empty or relative value counts as unset: "/data" gives "/data/com.fernstroll.app", while
  // "data" falls through to HOME.
  if (xdg && *xdg == '/') return fs::path(xdg) / kIdentifier;
  const char* home = std::getenv("HOME");
  if (!home) home = g_get_home_dir();  // the password database
  if (!home || *home != '/') return std::nullopt;
  return fs::path(home) / ".local" / "share" / kIdentifier;
}

std::optional<fs::path> data_file_path() {
  auto dir = app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / "config.json";
}

}  // namespace fern
