// The tray icon with its menu: a StatusNotifierItem on the session bus.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fern {

struct TrayMenuItem {
  std::string id;
  std::string text;
};

// The program's menu, in order.
const std::vector<TrayMenuItem>& tray_menu_items();
inline constexpr std::string_view kTrayTooltip = "Fernstroll \u2014 go outside";

enum class TrayIconEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class TrayButton { Left, Right, Middle };
enum class TrayButtonState { Pressed, Released };
struct TrayIconEvent {
  TrayIconEventKind kind = TrayIconEventKind::Click;
  TrayButton button = TrayButton::Left;
  TrayButtonState state = TrayButtonState::Released;
};

struct TrayConfig {
  std::string id;                 // the item's Id property
  std::string title;
  std::string tooltip;
  std::vector<TrayMenuItem> items;
  const uint8_t* rgba = nullptr;  // straight alpha, rows from the top
  int width = 0;
  int height = 0;
  std::function<void(std::string_view id)> on_menu;    // a menu item was chosen
  std::function<void(const TrayIconEvent&)> on_icon;   // clicks on the icon itself
  // The session bus went away under the item (a session restart, a crash): the item is gone for
  // good and the program runs on without it. Called once, on the UI thread.
  std::function<void(std::string_view why)> on_gone;
};

// Why create() made no item. Without a reachable session bus there is nowhere to show one, and
// the program runs on without it; any other failure is a fault of the program's own.
struct TrayFailure {
  bool no_bus = false;
  std::string text;
};

class Tray {
 public:
  virtual ~Tray() = default;
  // Creates the item and its menu once; they live until the process ends.
  // nullopt on success, else why it could not be created. Runs on the UI thread.
  virtual std::optional<TrayFailure> create(TrayConfig config) = 0;
};

// The StatusNotifierItem on the session bus.
std::optional<TrayFailure> create_tray(TrayConfig config);

}  // namespace fern
