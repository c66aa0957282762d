// The program's one connection to the session's Wayland compositor, shared by everything that
// reads from it (idle notifications, the list of windows). The program's own windows are X11 ones,
// so GDK holds no Wayland connection to share; this one is read as its events come, from the GLib
// main loop.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>

namespace fern {

class WaylandConnection {
 public:
  // The connection in use when it is still sound, else a new one; nullptr when no compositor
  // answers. Users keep the pointer for as long as they hold objects made on it.
  static std::shared_ptr<WaylandConnection> shared();

  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;
  ~WaylandConnection();

  // Binds the compositor's global of that interface at the lower of its version and `max_version`;
  // nullptr when the compositor offers none. `version`, when given, receives the version bound.
  void* bind(const wl_interface* interface, uint32_t max_version, uint32_t* version = nullptr);
  template <typename T>
  T* bind(const wl_interface& interface, uint32_t max_version, uint32_t* version = nullptr) {
    return static_cast<T*>(bind(&interface, max_version, version));
  }

  // Sends what was asked and waits until the compositor has answered all of it.
  bool roundtrip();
  // Handles what the compositor has sent, without waiting; false once the connection broke.
  bool pump();
  bool broken() const;

 private:
  struct Global {
    uint32_t name;
    std::string interface;
    uint32_t version;
  };

  WaylandConnection() = default;
  bool open();
  static gboolean on_readable(gint, GIOCondition, gpointer self);
  static void on_global(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version);
  static void on_global_remove(void* data, wl_registry*, uint32_t name);
  static constexpr wl_registry_listener kRegistryListener{&on_global, &on_global_remove};

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  std::vector<Global> globals_;
  guint watch_ = 0;
  bool hung_up_ = false;
};

}  // namespace fern
