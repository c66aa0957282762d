// The bodies of the desktop's commands: the probes, launch at login and the hotkeys.
#include "desktop/desktop_integration.h"

#include "platform/say.h"

namespace fern {

Outcome cmd_get_idle_secs(CallContext& ctx, const Args&) { return Json(ctx.app.desktop().idle.idle_secs()); }

Outcome cmd_get_active_app(CallContext& ctx, const Args&) { return Json(ctx.app.desktop().foreground.name()); }

Outcome cmd_get_app_icon(CallContext& ctx, const Args&) {
  auto found = ctx.app.desktop().foreground.icon();
  if (!found) return Json(nullptr);
  return Json{{"exe", found->exe}, {"icon", found->icon}};
}

Outcome cmd_get_autostart(CallContext& ctx, const Args&) {
  return Json(autostart_state(ctx.app.desktop().autostart));
}

Outcome cmd_set_autostart(CallContext& ctx, const Args& args) {
  return Json(set_autostart_state(ctx.app.desktop().autostart, autostart_marker_path(),
                                  args.boolean("enable")));
}

Outcome cmd_enable_hotkeys(CallContext& ctx, const Args& args) {
  const bool on = args.boolean("on");
  GlobalHotkeys* hotkeys = ctx.app.desktop().hotkeys.get();
  if (!hotkeys) {
    if (!on) return Json(nullptr);
    return Rejection{"global hotkeys need an X11 display"};
  }
  if (auto err = enable_hotkeys(*hotkeys, on)) {
    // The page says nothing of it; a key that does something else here (IceWM collapses its
    // taskbar on Ctrl+Alt+H) is explained once, however often the setting is applied again.
    if (ctx.app.desktop().hotkey_failures_said.insert(*err).second) say("global hotkey: " + *err);
    return Rejection{*err};
  }
  return Json(nullptr);
}

}  // namespace fern
