#include "hotkeys.h"

#include <cctype>

namespace fern {

std::string hotkey_text(const Hotkey& hk) {
  std::string out;
  if (hk.modifiers & kModCtrl) out += "Ctrl+";
  if (hk.modifiers & kModAlt) out += "Alt+";
  if (hk.modifiers & kModShift) out += "Shift+";
  if (hk.modifiers & kModSuper) out += "Super+";
  out += static_cast<char>(std::toupper(static_cast<unsigned char>(hk.key)));
  return out;
}

std::optional<std::string> enable_hotkeys(GlobalHotkeys& hotkeys, bool on) {
  // Dropping first lets a repeated call with true re-register instead of failing.
  hotkeys.hotkey_unregister_all();
  if (!on) return std::nullopt;
  if (auto err = hotkeys.hotkey_register(kStandUpHotkey)) return err;
  return hotkeys.hotkey_register(kTogglePillHotkey);
}

}  // namespace fern
