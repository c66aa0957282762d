// Which window a compositor's toplevel events (wlr-foreign-toplevel-management) say is in front,
// and whether the X server's answer holds for it. No toolkit or protocol code here, so the rules
// are tested on their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace fern {

class ToplevelList {
 public:
  using Id = uintptr_t;

  // One window's events. Its app id and state take effect at its next `done`: the protocol makes
  // all that comes before a `done` one change.
  void app_id(Id id, std::string_view app_id) { pending(id).app_id = std::string(app_id); }
  void state(Id id, bool activated) { pending(id).activated = activated; }
  void done(Id id) {
    Window& w = windows_[id];
    if (w.pending.app_id) w.app_id = std::move(*w.pending.app_id);
    if (w.pending.activated) {
      // A window activated again keeps its place; only a newly activated one becomes the newest.
      if (*w.pending.activated && !w.activated) w.activated = ++activations_;
      if (!*w.pending.activated) w.activated = 0;
    }
    w.pending = {};
  }
  void closed(Id id) { windows_.erase(id); }

  // The app id of the window in front ("" when it set none): of the windows whose last `done`
  // left them activated, the one activated last, since a focus change may show the new window
  // activated before the old one has let go. Nothing when no window is activated.
  std::optional<std::string> active() const {
    const Window* front = nullptr;
    for (const auto& [id, w] : windows_) {
      if (w.activated && (!front || w.activated > front->activated)) front = &w;
    }
    if (!front) return std::nullopt;
    return front->app_id;
  }

 private:
  struct Changes {
    std::optional<std::string> app_id;
    std::optional<bool> activated;
  };
  struct Window {
    std::string app_id;
    uint64_t activated = 0;  // when it became activated, 0 while it is not
    Changes pending;
  };
  Changes& pending(Id id) { return windows_[id].pending; }

  std::unordered_map<Id, Window> windows_;
  uint64_t activations_ = 0;
};

// The X11 window Xwayland has in front: its program's file name ("" when it cannot be read) and
// its WM_CLASS.
struct X11Front {
  std::string exe;
  std::string res_class;
  std::string res_name;
};

// Whether the program in front is the X server's answer rather than the app id of a Wayland-native
// window. wlroots compositors (sway) list Xwayland windows among their toplevels too, with the X
// window's class as the app id (none when it has no class), and set _NET_ACTIVE_WINDOW to none
// while a Wayland window has the focus. So the activated toplevel is an X11 one when its app id is
// empty or names the X window in front by class or instance; a Wayland-native window's app id
// that happens to match a stale X window would name the same program anyway. With no toplevel
// activated (no list, or focus on no window) the X server answers as it does without Wayland.
inline bool front_is_x11(const std::optional<std::string>& activated_app_id, const std::optional<X11Front>& x11) {
  if (!activated_app_id || activated_app_id->empty()) return true;
  return x11 && (*activated_app_id == x11->res_class || *activated_app_id == x11->res_name);
}

}  // namespace fern
