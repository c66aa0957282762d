// The places a session keeps its idle time: a compositor's D-Bus method, a Wayland idle
// protocol, the X server's screen-saver extension. Each opener answers nullptr when its source is
// not in this session.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "session_idle.h"

namespace fern {

// A method on the session bus that answers the idle time in milliseconds.
struct DbusIdleMethod {
  const char* name;
  const char* path;
  const char* interface;
  const char* method;
  const char* reply;  // "(t)" or "(u)"
};

inline constexpr DbusIdleMethod kMutterIdleMonitor{"org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                                                   "org.gnome.Mutter.IdleMonitor", "GetIdletime", "(t)"};
inline constexpr DbusIdleMethod kKdeScreenSaver{"org.freedesktop.ScreenSaver", "/ScreenSaver",
                                                "org.freedesktop.ScreenSaver", "GetSessionIdleTime", "(u)"};

std::unique_ptr<IdleSource> open_dbus_idle(const DbusIdleMethod& method);

enum class WaylandIdleProtocol { ExtIdleNotify, KdeKwinIdle };
std::unique_ptr<IdleSource> open_wayland_idle(WaylandIdleProtocol protocol);

std::unique_ptr<IdleSource> open_x11_idle();

// Idle time out of "no input for T ms" and "input again" notifications, the only thing the
// Wayland idle protocols tell: idle since T before the first, none after the second.
class NotifiedIdle {
 public:
  explicit NotifiedIdle(int64_t timeout_ms) : timeout_ms_(timeout_ms) {}
  void idled(int64_t mono_ms) { idle_since_ = mono_ms - timeout_ms_; }
  void resumed() { idle_since_.reset(); }
  // Below the timeout while input goes on, which reads as 0 whole seconds at a 1 s timeout.
  int64_t idle_ms(int64_t mono_now) const { return idle_since_ && mono_now > *idle_since_ ? mono_now - *idle_since_ : 0; }

 private:
  int64_t timeout_ms_;
  std::optional<int64_t> idle_since_;
};

}  // namespace fern
