/*
 * Opens one Wayland display connection, records the globals the compositor announces and binds
 * objects to them on request. open() connects, fills globals_ through a roundtrip and then has the
 * GLib main loop call pump() whenever the socket has something to say. A failed pump or a hang-up
 * there sets hung_up_, which is never cleared: broken() stays true and shared() makes a fresh
 * connection when next asked.
 */
#include "wayland_connection.h"

#include <glib-unix.h>
#include <poll.h>

#include <algorithm>

namespace fern {

std::shared_ptr<WaylandConnection> WaylandConnection::shared() {
  // Held weakly, so the connection closes when its last user lets go; a broken one that was
  // replaced lives on until its own users drop it.
  static std::weak_ptr<WaylandConnection> current;
  if (auto connection = current.lock(); connection && !connection->broken()) return connection;
  std::shared_ptr<WaylandConnection> connection(new WaylandConnection());
  if (!connection->open()) return nullptr;
  current = connection;
  return connection;
}

WaylandConnection::~WaylandConnection() {
  // The source carries a bare pointer to this object and must not outlive it. The registry belongs
  // to the display, so it goes before the disconnect.
  if (watch_) g_source_remove(watch_);
  if (registry_) wl_registry_destroy(registry_);
  if (display_) wl_display_disconnect(display_);
}

bool WaylandConnection::open() {
  display_ = wl_display_connect(nullptr);
  if (!display_) return false;
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  // Globals are announced only while events are dispatched; without this wait, bind() would find
  // globals_ empty.
  if (!roundtrip()) return false;
  // Events are handled as they come, so what they report is stamped when it was sent rather than
  // at the next poll.
  watch_ = g_unix_fd_add(wl_display_get_fd(display_), static_cast<GIOCondition>(G_IO_IN | G_IO_ERR | G_IO_HUP),
                         &WaylandConnection::on_readable, this);
  return true;
}

void* WaylandConnection::bind(const wl_interface* interface, uint32_t max_version, uint32_t* version) {
  auto it = std::find_if(globals_.begin(), globals_.end(), [&](const Global& g) { return g.interface == interface->name; });
  if (it == globals_.end() || broken()) return nullptr;
  // Asking for more than the compositor announced is a protocol error: announced 2 with a maximum
  // of 3 binds 2, announced 4 binds 3.
  const uint32_t v = std::min(it->version, max_version);
  if (version) *version = v;
  return wl_registry_bind(registry_, it->name, interface, v);
}

bool WaylandConnection::roundtrip() { return !broken() && wl_display_roundtrip(display_) >= 0; }

bool WaylandConnection::broken() const { return hung_up_ || !display_ || wl_display_get_error(display_) != 0; }

bool WaylandConnection::pump() {
  if (broken()) return false;
  // Preparing to read fails while events are still queued, so those are dispatched first. Once it
  // succeeds, the read must be either done or cancelled, which the two branches below see to.
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) return false;
  }
  wl_display_flush(display_);
  pollfd pfd{wl_display_get_fd(display_), POLLIN, 0};
  if (poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN)) {
    if (wl_display_read_events(display_) < 0) return false;
  } else {
    wl_display_cancel_read(display_);
  }
  return wl_display_dispatch_pending(display_) >= 0 && !broken();
}

gboolean WaylandConnection::on_readable(gint, GIOCondition condition, gpointer self) {
  auto* connection = static_cast<WaylandConnection*>(self);
  // A closed socket stays readable: without the flag the watch would fire on and on.
  if (connection->pump() && !(condition & (G_IO_HUP | G_IO_ERR))) return G_SOURCE_CONTINUE;
  connection->hung_up_ = true;  // its users find it broken and open a new one
  // Returning G_SOURCE_REMOVE destroys the source, so the destructor must not remove that id
  // again.
  connection->watch_ = 0;
  return G_SOURCE_REMOVE;
}

void WaylandConnection::on_global(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
  static_cast<WaylandConnection*>(data)->globals_.push_back({name, interface, version});
}

void WaylandConnection::on_global_remove(void* data, wl_registry*, uint32_t name) {
  auto& globals = static_cast<WaylandConnection*>(data)->globals_;
  std::erase_if(globals, [name](const Global& g) { return g.name == name; });
}

}  // namespace fern
