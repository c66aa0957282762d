// The program's command set: name, arguments in reading order, body.
#include "commands/commands.h"
#include "commands/document_commands.h"
#include "commands/window_commands.h"
#include "desktop/desktop_integration.h"
#include "update_commands.h"

namespace fern {

// route_call uses this table unless given another, and rejects a call whose name has no row. For
// example {"t":"invoke","cmd":"move_window","args":{"x":10,"y":20}} goes to the move_window row,
// which declares x and y as numbers. The names are the ones pages send, so a row renamed here
// rejects pages still sending the old name.
const std::vector<CommandSpec>& command_table() {
  using K = ArgKind;
  // Built on the first call and kept until the program exits, so references and spans over it stay
  // valid. Position within a row matters: check_for_updates leaves the third place null and has
  // its body in the fourth, while save_usage and save_notes fill the third, leave the fourth null
  // and add a second body in the fifth.
  static const std::vector<CommandSpec> table = {
      {"load_config", {}, cmd_load_config},
      {"save_config", {{"cfg", K::Any}}, cmd_save_config},
      {"resize", {{"width", K::Number}, {"height", K::Number}}, cmd_resize},
      {"resize_on_monitor", {{"width", K::Number}, {"height", K::Number}}, cmd_resize_on_monitor},
      {"move_window", {{"x", K::Number}, {"y", K::Number}}, cmd_move_window},
      {"get_bounds", {}, cmd_get_bounds},
      {"cursor_inside", {}, cmd_cursor_inside},
      {"show_window", {}, cmd_show_window},
      {"hide_window", {}, cmd_hide_window},
      {"start_drag", {}, cmd_start_drag},
      {"open_dashboard", {{"tab", K::String}}, cmd_open_dashboard},
      {"close_dashboard", {}, cmd_close_dashboard},
      {"set_overlay_aot", {{"on", K::Bool}}, cmd_set_overlay_aot},
      {"load_usage", {}, cmd_load_usage},
      {"save_usage", {{"usage", K::Any}}, cmd_save_usage, nullptr, cmd_save_usage_text},
      {"load_notes", {}, cmd_load_notes},
      {"save_notes", {{"notes", K::Any}}, cmd_save_notes, nullptr, cmd_save_notes_text},
      {"win_minimize", {}, cmd_win_minimize},
      {"win_toggle_maximize", {}, cmd_win_toggle_maximize},
      {"show_self", {}, cmd_show_self},
      {"launched_minimized", {}, cmd_launched_minimized},
      {"quit_app", {}, cmd_quit_app},
      {"get_idle_secs", {}, cmd_get_idle_secs},
      {"get_active_app", {}, cmd_get_active_app},
      {"get_app_icon", {}, cmd_get_app_icon},
      {"get_autostart", {}, cmd_get_autostart},
      {"set_autostart", {{"enable", K::Bool}}, cmd_set_autostart},
      {"enable_hotkeys", {{"on", K::Bool}}, cmd_enable_hotkeys},
      {"pending_update", {}, cmd_pending_update},
      {"check_for_updates", {}, nullptr, cmd_check_for_updates},
      {"install_update", {}, cmd_install_update},
      {"update_mode", {}, cmd_update_mode},
  };
  return table;
}

}  // namespace fern
