// The configuration compiled into the executable: identity, windows, page policy, icon. (The shell
// commands a page may call are a column of the shell's command table.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fern {

struct WindowDef {
  std::string_view label;
  std::string_view url;  // a page of the page table
  std::string_view title;
  int width, height;
  std::optional<int> min_width, min_height;
  bool center, resizable, maximizable, minimizable, closable, focus, focusable;
  bool transparent, visible, decorations, always_on_top, skip_taskbar, shadow;
};

struct Icon {
  std::vector<uint8_t> rgba;  // row by row from the top
  int width = 0, height = 0;
};

struct Manifest {
  std::string_view product_name = "Fernstroll";
  std::string_view version;
  std::string_view identifier = "com.fernstroll.app";
  std::string_view description;
  std::string_view author = "Fernstroll";
  std::vector<WindowDef> windows;
  std::string csp;
  Icon default_icon;

  const WindowDef* window(std::string_view label) const;
};

// Built once at start-up; read-only afterwards.
// The program's version, as the build names it; the manifest carries the same.
std::string_view program_version();

Manifest build_manifest();

// The 32 x 32 seedling shown by the tray and as the window icon.
Icon seedling_icon();

}  // namespace fern
