// The program in front in any session: the X server's active window (also Xwayland's), and in a
// Wayland session the compositor's window in front where it tells it (wlroots compositors), named
// through the desktop entry of its app id.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "desktop_entries.h"
#include "probes.h"
#include "wayland_toplevels.h"

namespace fern {

class SessionForeground final : public ForegroundApp {
 public:
  SessionForeground();
  std::string name() override;
  std::optional<AppIcon> icon() override;

 private:
  // The app id of the Wayland-native window in front of list; nothing when the X server's answer
  // holds or there is no list (X11 sessions, GNOME).
  std::optional<std::string> wayland_front(const ToplevelList* list, const std::optional<X11Front>& x11);
  const ToplevelList* toplevels();
  const AppIdProgram& named(const std::string& app_id);

  bool wayland_session_;
  std::unique_ptr<WaylandToplevels> toplevels_;
  bool toplevels_offered_ = true;          // false once a compositor was asked and has none
  std::optional<int64_t> lost_at_us_;      // when the list went away (compositor gone)
  std::unordered_map<std::string, AppIdProgram> names_;  // app ids are few and desktop entries rarely change
};

}  // namespace fern
