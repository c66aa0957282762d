/*
 * Puts together the program's fixed configuration. build_manifest fills one Manifest with the
 * version, both window definitions, the page policy and the drawn icon, and Manifest::window then
 * finds a definition by its label. A build without FERN_VERSION stops at the check below.
 */
#include "manifest.h"

#include "seedling_icon.h"

#include <algorithm>

#ifndef FERN_VERSION
#error "FERN_VERSION must come from the build"
#endif

namespace fern {

// The result points into `windows`, so it holds only while this Manifest lives and the vector is
// unchanged; an unknown label gives null.
const WindowDef* Manifest::window(std::string_view label) const {
  auto it = std::find_if(windows.begin(), windows.end(), [&](const WindowDef& w) { return w.label == label; });
  return it == windows.end() ? nullptr : &*it;
}

// The side sets the pixel buffer, 32 * 32 * 4 = 4096 bytes, so width and height must match it.
Icon seedling_icon() { return Icon{draw_seedling(kSeedlingSide), kSeedlingSide, kSeedlingSide}; }

std::string_view program_version() { return FERN_VERSION; }

Manifest build_manifest() {
  Manifest m;
  m.version = program_version();
  m.description = "Fernstroll overlay \u2014 a borderless always-on-top widget that nags you off the screen.";
  // Designated initializers must keep the order of WindowDef's fields. Both windows start hidden,
  // and empty minimums mean no limit is given.
  m.windows = {
      WindowDef{.label = "main", .url = "index.html", .title = "Fernstroll", .width = 284, .height = 360,
                .min_width = {}, .min_height = {}, .center = false, .resizable = false, .maximizable = false,
                .minimizable = false, .closable = true, .focus = false, .focusable = true, .transparent = true,
                .visible = false, .decorations = false, .always_on_top = true, .skip_taskbar = true,
                .shadow = false},
      WindowDef{.label = "dashboard", .url = "dashboard.html", .title = "Fernstroll", .width = 1200,
                .height = 800, .min_width = 1000, .min_height = 700, .center = true, .resizable = true,
                .maximizable = true, .minimizable = true, .closable = true, .focus = true, .focusable = true,
                .transparent = false, .visible = false, .decorations = false, .always_on_top = false,
                .skip_taskbar = false, .shadow = true},
  };
  // The command bridge is not a network connection here, so no page may open one.
  m.csp =
      "default-src 'none'; connect-src 'none'; img-src 'self' data:; font-src 'self'; "
      "style-src 'self' 'unsafe-inline'; script-src 'self';";
  m.default_icon = seedling_icon();
  return m;
}

}  // namespace fern
