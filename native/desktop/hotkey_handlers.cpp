// The global hotkeys: what a press does, and taking or dropping the combinations.
#include "desktop/desktop_integration.h"

#include "platform/window.h"

namespace fern {

void on_global_shortcut(App& app, const Hotkey& hotkey, bool pressed) {
  if (!pressed) return;
  if (hotkey == kTogglePillHotkey) {
    Window* pill = app.window_by_label("main");
    if (!pill) return;
    // When visibility cannot be read the pill is hidden: the safe way out of a stuck overlay. An
    // iconified pill is out of sight: the key brings it back.
    if (pill->is_visible().value_or(true) && !pill->is_minimized().value_or(false)) {
      pill->hide();
    } else {
      pill->show();
    }
  } else if (hotkey == kStandUpHotkey) {
    app.emit_to_all("stand-up");
  }
}

std::optional<std::string> enable_hotkeys(GlobalHotkeys& hotkeys, bool on) {
  // Dropping first lets a repeated call with true re-register instead of failing.
  hotkeys.hotkey_unregister_all();
  if (!on) return std::nullopt;
  if (auto err = hotkeys.hotkey_register(kStandUpHotkey)) return err;
  return hotkeys.hotkey_register(kTogglePillHotkey);
}

}  // namespace fern
