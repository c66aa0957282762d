// The compositor's list of windows over wlr-foreign-toplevel-management, which wlroots
// compositors (sway and others) offer: it tells which window is in front and its app id.
#pragma once

#include <memory>

#include "toplevel_list.h"

namespace fern {

class WaylandToplevels {
 public:
  virtual ~WaylandToplevels() = default;
  // The list as the compositor's latest events leave it; nothing once the compositor stopped
  // sending them or the connection broke.
  virtual const ToplevelList* list() = 0;
};

// nullptr when no compositor answers or it offers no such list (GNOME, KDE Plasma).
std::unique_ptr<WaylandToplevels> open_wayland_toplevels();

}  // namespace fern
