#include "x11_probes.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <tuple>
#include <vector>

#include "desktop_entries.h"
#include "glib_ptr.h"
#include "net_wm_icon.h"
#include "x11_display.h"

namespace fern {
namespace {

// A format-32 property as Xlib hands it out (C longs), at most `max_items` of them.
std::optional<std::vector<unsigned long>> card32_property(Display* dpy, Window w, const char* name,
                                                          Atom type, long max_items) {
  const Atom prop = XInternAtom(dpy, name, True);
  if (prop == None) return std::nullopt;
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0, bytes_after = 0;
  unsigned char* raw = nullptr;
  const int status = XGetWindowProperty(dpy, w, prop, 0, max_items, False, type, &actual_type,
                                        &actual_format, &count, &bytes_after, &raw);
  std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
  if (status != Success || actual_type != type || actual_format != 32 || !data) return std::nullopt;
  const auto* items = reinterpret_cast<const unsigned long*>(data.get());
  return std::vector<unsigned long>(items, items + count);
}

// The X server's own word on the client that made a window (the X-Resource extension, 1.2).
bool has_client_ids(Display* dpy) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  return XResQueryExtension(dpy, &event_base, &error_base) && XResQueryVersion(dpy, &major, &minor) &&
         (major > 1 || (major == 1 && minor >= 2));
}

// The first of the window's client ids of one kind that `read` accepts.
template <typename T>
std::optional<T> client_id(Display* dpy, Window w, unsigned int mask, std::optional<T> (*read)(XResClientIdValue&)) {
  if (!has_client_ids(dpy)) return std::nullopt;
  XResClientIdSpec wanted{w, mask};
  long count = 0;
  XResClientIdValue* ids = nullptr;
  if (XResQueryClientIds(dpy, 1, &wanted, &count, &ids) != Success) return std::nullopt;
  std::optional<T> found;
  for (long i = 0; i < count && !found; ++i) {
    [[maybe_unused]] const auto& [asked, length, value] = ids[i];
    if (asked.mask == mask) found = read(ids[i]);
  }
  XResClientIdsDestroy(count, ids);
  return found;
}

// Which local process made the window: programs that set no _NET_WM_PID (Xt and Motif ones such
// as xmessage, some Java ones) are found this way.
std::optional<pid_t> client_pid(Display* dpy, Window w) {
  return client_id<pid_t>(dpy, w, XRES_CLIENT_ID_PID_MASK, [](XResClientIdValue& id) -> std::optional<pid_t> {
    const pid_t p = XResGetClientPid(&id);
    if (p > 0) return p;
    return std::nullopt;
  });
}

// The connection that made the window, as the base of its resource ids.
std::optional<XID> client_of(Display* dpy, Window w) {
  return client_id<XID>(dpy, w, XRES_CLIENT_ID_XID_MASK, [](XResClientIdValue& id) -> std::optional<XID> {
    [[maybe_unused]] const auto& [asked, length, value] = id;
    return asked.client;
  });
}

std::optional<Window> active_window(Display* dpy) {
  const Window root = DefaultRootWindow(dpy);
  auto v = card32_property(dpy, root, "_NET_ACTIVE_WINDOW", XA_WINDOW, 1);
  if (!v || v->empty() || (*v)[0] == None) return std::nullopt;
  const auto active = static_cast<Window>((*v)[0]);
  // A window manager with no program's window to name names one of its own (mutter 48 while a
  // Wayland window has the focus): then no application is in front.
  auto check = card32_property(dpy, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
  if (check && !check->empty() && (*check)[0] != None) {
    const auto manager = client_of(dpy, static_cast<Window>((*check)[0]));
    if (manager && manager == client_of(dpy, active)) return std::nullopt;
  }
  return active;
}

std::optional<pid_t> window_pid(Display* dpy, Window w) {
  auto v = card32_property(dpy, w, "_NET_WM_PID", XA_CARDINAL, 1);
  if (!v || v->empty()) return client_pid(dpy, w);
  const unsigned long pid = (*v)[0] & 0xffffffffUL;
  if (pid == 0 || pid > 0x7fffffffUL) return client_pid(dpy, w);
  return static_cast<pid_t>(pid);
}

// 1 Mi items holds every usual icon list (a 512 px image is 256 Ki); a longer property is cut
// there and its last entry then reads as truncated.
constexpr long kMaxIconItems = 1L << 20;

// The window's WM_CLASS as (class, instance); empty texts when it has none.
std::pair<std::string, std::string> class_hint(Display* dpy, Window w) {
  XClassHint hint{};
  if (!XGetClassHint(dpy, w, &hint)) return {};
  std::unique_ptr<char, XFreeDeleter> res_name(hint.res_name), res_class(hint.res_class);
  return {res_class ? res_class.get() : "", res_name ? res_name.get() : ""};
}

// A window without _NET_WM_ICON: the icon of the desktop entry named after its WM_CLASS.
std::optional<RgbaImage> class_entry_icon(Display* dpy, Window w) {
  const auto [res_class, res_name] = class_hint(dpy, w);
  GPtr<GDesktopAppInfo> entry = find_desktop_entry(res_class);
  if (!entry) entry = find_desktop_entry(res_name);
  if (!entry) return std::nullopt;
  return desktop_entry_icon(entry.get());
}

std::optional<RgbaImage> window_icon(Display* dpy, Window w) {
  if (auto items = card32_property(dpy, w, "_NET_WM_ICON", XA_CARDINAL, kMaxIconItems)) {
    return pick_net_wm_icon(*items);
  }
  return class_entry_icon(dpy, w);
}

}  // namespace

std::string_view file_name_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string exe_name_of_pid(pid_t pid) {
  if (pid <= 0) return "";
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  // A link that fills the whole buffer may have been cut: read it as a failure.
  std::array<char, 4096> buf{};
  const ssize_t n = readlink(link.c_str(), buf.data(), buf.size());
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return "";
  std::string_view path(buf.data(), static_cast<size_t>(n));
  // A program whose file was replaced (an upgrade while it runs) reads as "name (deleted)";
  // it is still the same program.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
  return std::string(file_name_of(path));
}

namespace {

std::optional<std::pair<Window, std::string>> active_window_and_exe(Display* dpy) {
  const auto win = active_window(dpy);
  if (!win) return std::nullopt;
  const auto pid = window_pid(dpy, *win);
  if (!pid) return std::nullopt;
  std::string exe = exe_name_of_pid(*pid);
  if (exe.empty()) return std::nullopt;
  return std::make_pair(*win, std::move(exe));
}

}  // namespace

std::optional<X11Front> x11_front(bool with_class) {
  Display* dpy = x_display();
  if (!dpy) return std::nullopt;
  ErrorTrap trap;
  const auto win = active_window(dpy);
  if (!win) return std::nullopt;
  const auto pid = window_pid(dpy, *win);
  X11Front front{pid ? exe_name_of_pid(*pid) : "", {}, {}};
  if (with_class) std::tie(front.res_class, front.res_name) = class_hint(dpy, *win);
  return front;
}

std::optional<AppIcon> foreground_app_icon() {
  Display* dpy = x_display();
  if (!dpy) return std::nullopt;
  ErrorTrap trap;
  auto found = active_window_and_exe(dpy);
  if (!found) return std::nullopt;
  auto img = window_icon(dpy, found->first);
  if (!img) return std::nullopt;
  auto url = icon_data_url(*img);
  if (!url) return std::nullopt;
  return AppIcon{std::move(found->second), std::move(*url)};
}

}  // namespace fern
