// System-wide key combinations: the facility interface and the program's two hotkeys.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fern {

enum HotkeyModifier : unsigned {
  kModCtrl = 1u << 0,
  kModAlt = 1u << 1,
  kModShift = 1u << 2,
  kModSuper = 1u << 3,
};

struct Hotkey {
  unsigned modifiers = 0;  // HotkeyModifier bits, exactly these and no others
  char key = 0;            // a lower-case letter
  bool operator==(const Hotkey&) const = default;
};

inline constexpr Hotkey kStandUpHotkey{kModCtrl | kModAlt, 'g'};
inline constexpr Hotkey kTogglePillHotkey{kModCtrl | kModAlt, 'h'};

// "Ctrl+Alt+G"
std::string hotkey_text(const Hotkey&);

class GlobalHotkeys {
 public:
  // Presses and releases of registered combinations, on the UI thread.
  using Handler = std::function<void(const Hotkey&, bool pressed)>;
  virtual ~GlobalHotkeys() = default;
  // One press per hold (no key repeat); an error text when the combination cannot be had.
  virtual std::optional<std::string> hotkey_register(const Hotkey&) = 0;
  virtual void hotkey_unregister_all() = 0;
};

}  // namespace fern
