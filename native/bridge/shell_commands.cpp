/*
 * Answers a page's named shell commands: a call is looked up in a table, tested against its grant
 * and the page's window in the manifest, has its arguments checked, and only then reaches a body.
 * The bodies share one signature, take what they need from CallingPage and return JSON, with null
 * where a window query has no answer. The event commands also pass their event name through one
 * shared check before the app hears of it.
 */
#include "bridge/shell_commands.h"

#include <algorithm>

#include "desktop/desktop_integration.h"

namespace fern {

namespace {

// The bytes an event name may hold: a dot, a colon, a space or a capital letter is not among them.
constexpr std::string_view kEventName = "abcdefghijklmnopqrstuvwxyz0123456789-";

// Tests whether a value is present, not whether it is true: a hidden window's false goes out as
// false, and null means that the window gave no answer.
template <typename T>
Json value_or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json point_or_null(const std::optional<Point>& p) { return p ? Json{{"x", p->x}, {"y", p->y}} : Json(nullptr); }

Outcome app_version(const CallingPage& c, const Args&) { return Json(std::string(c.manifest.version)); }
Outcome app_name(const CallingPage& c, const Args&) { return Json(std::string(c.manifest.product_name)); }
Outcome app_identifier(const CallingPage& c, const Args&) { return Json(std::string(c.manifest.identifier)); }

Outcome window_label(const CallingPage& c, const Args&) { return Json(std::string(c.label)); }
Outcome window_title(const CallingPage& c, const Args&) { return value_or_null(c.window.title()); }
Outcome window_scale_factor(const CallingPage& c, const Args&) { return value_or_null(c.window.scale_factor()); }
Outcome window_is_visible(const CallingPage& c, const Args&) { return value_or_null(c.window.is_visible()); }
Outcome window_is_maximized(const CallingPage& c, const Args&) { return value_or_null(c.window.is_maximized()); }
Outcome window_is_focused(const CallingPage& c, const Args&) { return value_or_null(c.window.is_focused()); }
Outcome window_outer_position(const CallingPage& c, const Args&) { return point_or_null(c.window.outer_position()); }
// Read from the desktop, not relative to the window: cmd_cursor_inside compares the same point
// directly with outer_position.
Outcome window_cursor_position(const CallingPage& c, const Args&) { return point_or_null(c.app.desktop().cursor.position()); }

// Physical pixels, unlike the bounds from cmd_get_bounds, which divides by the scale: a width of
// 300 at scale 1.5 is 300 here and 200 there.
Outcome window_outer_size(const CallingPage& c, const Args&) {
  auto s = c.window.outer_size();
  return s ? Json{{"width", s->width}, {"height", s->height}} : Json(nullptr);
}

Outcome window_current_monitor(const CallingPage& c, const Args&) {
  auto m = c.window.current_monitor();
  return m ? Json{{"x", m->x}, {"y", m->y}, {"width", m->width}, {"height", m->height}} : Json(nullptr);
}

// A pill draws a capsule, perhaps with a chip above it: a handful of boxes is all a page has.
constexpr size_t kMostDrawnBoxes = 8;

// The page's drawing as boxes {x, y, w, h, r}: the window keeps to it where nothing composites.
Outcome window_drawn_area(const CallingPage& c, const Args& a) {
  const Json& list = a.any("boxes");
  const auto rejected = Rejection{"boxes: expected a list of at most 8 boxes, each of numbers x, y, w, h and r"};
  if (!list.is_array() || list.size() > kMostDrawnBoxes) return rejected;
  std::vector<DrawnBox> boxes;
  for (const Json& box : list) {
    if (!box.is_object()) return rejected;
    double v[5];
    int i = 0;
    // The order of the keys is the order in which v fills DrawnBox below, so the two must change
    // together. Keys beyond these five are ignored.
    for (const char* key : {"x", "y", "w", "h", "r"}) {
      auto it = box.find(key);
      if (it == box.end() || !it->is_number()) return rejected;
      v[i++] = it->get<double>();
    }
    boxes.push_back(DrawnBox{v[0], v[1], v[2], v[3], v[4]});
  }
  // Reached only when every box has passed, so a bad third box leaves the window's earlier area
  // untouched. An empty list passes too and hands over no boxes.
  c.window.set_drawn_area(std::move(boxes));
  return Json(nullptr);
}

// any() throws for a missing key, hence the test first; a payload left out is sent as null.
Json payload_of(const Args& a) { return a.has("payload") ? a.any("payload") : Json(nullptr); }

Outcome event_emit(const CallingPage& c, const Args& a) {
  const std::string& event = a.string("event");
  if (!valid_event_name(event)) return Rejection{"invalid event name"};
  c.app.emit_to_all(event, payload_of(a));
  return Json(nullptr);
}

Outcome event_emit_to(const CallingPage& c, const Args& a) {
  const std::string& event = a.string("event");
  if (!valid_event_name(event)) return Rejection{"invalid event name"};
  c.app.emit_to(a.string("target"), event, payload_of(a));
  return Json(nullptr);
}

Outcome event_listen(const CallingPage& c, const Args& a) {
  const std::string& event = a.string("event");
  if (!valid_event_name(event)) return Rejection{"invalid event name"};
  c.app.note_listener(c.label, event);
  return Json(nullptr);
}

}  // namespace

// The empty name needs its own test, because a search for a foreign byte finds none in it.
// "go-tab" passes, "go.tab" fails on the dot, and a name of 65 bytes fails on length alone.
bool valid_event_name(std::string_view name) {
  return !name.empty() && name.size() <= 64 && name.find_first_not_of(kEventName) == std::string_view::npos;
}

const std::vector<ShellCommandSpec>& shell_command_table() {
  using K = ArgKind;
  // Built on the first call and kept, so the span that dispatch takes by default stays valid. A
  // third value in an argument marks it optional. K::Any lets every JSON value through, which
  // leaves the shape of "boxes" to window_drawn_area.
  static const std::vector<ShellCommandSpec> table = {
      {"app.version", {}, true, app_version},
      {"app.name", {}, true, app_name},
      {"app.identifier", {}, true, app_identifier},
      {"event.emit", {{"event", K::String}, {"payload", K::Any, true}}, true, event_emit},
      {"event.emit_to", {{"event", K::String}, {"target", K::String}, {"payload", K::Any, true}}, true, event_emit_to},
      {"event.listen", {{"event", K::String}}, true, event_listen},
      {"window.label", {}, true, window_label},
      {"window.title", {}, true, window_title},
      {"window.scale_factor", {}, true, window_scale_factor},
      {"window.outer_position", {}, true, window_outer_position},
      {"window.outer_size", {}, true, window_outer_size},
      {"window.is_visible", {}, true, window_is_visible},
      {"window.is_maximized", {}, true, window_is_maximized},
      {"window.is_focused", {}, true, window_is_focused},
      {"window.current_monitor", {}, true, window_current_monitor},
      {"window.cursor_position", {}, true, window_cursor_position},
      {"window.drawn_area", {{"boxes", K::Any}}, true, window_drawn_area},
  };
  return table;
}

Outcome dispatch_shell_command(std::string_view name, const Json& args, const CallingPage& call,
                               std::span<const ShellCommandSpec> table) {
  return run_body(name, [&]() -> Outcome {
    auto command = std::find_if(table.begin(), table.end(), [&](const ShellCommandSpec& c) { return c.name == name; });
    // An unknown name is refused the same way as one the permission set withholds.
    if (command == table.end() || !command->granted || !call.manifest.window(call.label))
      return Rejection{std::string(name) + " not allowed on window " + std::string(call.label)};
    for (const ArgSpec& arg : command->args)
      if (auto error = check_argument(name, args, arg)) return Rejection{*error};
    // The view borrows the caller's args, which is enough because these bodies finish before the
    // call returns.
    return command->body(call, Args::viewing(args));
  });
}

}  // namespace fern
