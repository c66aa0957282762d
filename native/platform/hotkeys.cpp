/*
 * Spells a hotkey for display, with modifiers in a fixed order whatever their bit values, then the
 * key in upper case.
 */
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

}  // namespace fern
