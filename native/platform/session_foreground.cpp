/*
 * Answers which program is in front, by name and by icon, from two sources: the compositor's
 * window list and the X server. Both queries first get the list through toplevels(), then let
 * wayland_front() decide whether its app id or the X11 answer holds. The list connection, its
 * retry time and the app id cache persist between calls.
 */
#include "session_foreground.h"

#include <cstdlib>

#include "x11_probes.h"

namespace fern {
namespace {

// A list that went away (the compositor restarted) is asked for again, but not every second.
constexpr int64_t kRetryUs = 30'000'000;

}  // namespace

SessionForeground::SessionForeground() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no Wayland session.
  wayland_session_ = wayland && *wayland;
}

const ToplevelList* SessionForeground::toplevels() {
  if (!wayland_session_ || !toplevels_offered_) return nullptr;
  if (toplevels_) {
    if (const ToplevelList* list = toplevels_->list()) return list;
    toplevels_.reset();
    // The check below then ends this call too: a list lost at 100 s is next tried at 130 s, and a
    // failure there postpones it to 160 s.
    lost_at_us_ = g_get_monotonic_time();
  }
  if (lost_at_us_ && g_get_monotonic_time() - *lost_at_us_ < kRetryUs) return nullptr;
  // Must be read before lost_at_us_ is overwritten, since only a failure with no earlier loss
  // rules the list out for good.
  const bool first_try = !lost_at_us_;
  toplevels_ = open_wayland_toplevels();
  if (!toplevels_) {
    // A compositor that never had the list (GNOME, KDE Plasma) is not asked again.
    if (first_try) toplevels_offered_ = false;
    lost_at_us_ = g_get_monotonic_time();
    return nullptr;
  }
  lost_at_us_.reset();
  return toplevels_->list();
}

std::optional<std::string> SessionForeground::wayland_front(const ToplevelList* list,
                                                            const std::optional<X11Front>& x11) {
  if (!list) return std::nullopt;
  std::optional<std::string> active = list->active();
  if (front_is_x11(active, x11)) return std::nullopt;
  return active;
}

const AppIdProgram& SessionForeground::named(const std::string& app_id) {
  if (auto it = names_.find(app_id); it != names_.end()) return it->second;
  // Whatever the lookup gives is kept for this object's lifetime, and the reference survives later
  // insertions into the map.
  return names_.emplace(app_id, program_of_app_id(app_id)).first->second;
}

std::string SessionForeground::name() {
  const ToplevelList* list = toplevels();
  const std::optional<X11Front> x11 = x11_front(list != nullptr);
  if (auto app_id = wayland_front(list, x11)) return named(*app_id).name;
  return x11 ? x11->exe : "";
}

std::optional<AppIcon> SessionForeground::icon() {
  const ToplevelList* list = toplevels();
  if (!list) return foreground_app_icon();
  const std::optional<std::string> app_id = wayland_front(list, x11_front(true));
  if (!app_id) return foreground_app_icon();
  const AppIdProgram& n = named(*app_id);
  // A Wayland window without a name or entry yields nothing; it does not fall back to the X11
  // icon.
  if (n.name.empty() || !n.entry) return std::nullopt;
  auto img = desktop_entry_icon(n.entry.get());
  if (!img) return std::nullopt;
  auto url = icon_data_url(std::move(*img));
  if (!url) return std::nullopt;
  return AppIcon{n.name, std::move(*url)};
}

}  // namespace fern
