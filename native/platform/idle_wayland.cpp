// Idle time from a Wayland compositor's idle notifications (ext-idle-notify-v1, or the
// org_kde_kwin_idle that older wlroots compositors offer), on a connection of our own: the
// program's windows are X11 ones, so GDK holds no Wayland connection to share.
#include <glib-unix.h>
#include <poll.h>
#include <wayland-client.h>

#include <cstring>

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "idle_sources.h"

namespace fern {
namespace {

// Notified after this long without input: whole seconds need no finer step, and a longer one
// would read the first seconds away as 0.
constexpr uint32_t kNotifyAfterMs = 1000;

class WaylandIdle final : public IdleSource {
 public:
  explicit WaylandIdle(WaylandIdleProtocol protocol) : protocol_(protocol) {}
  WaylandIdle(const WaylandIdle&) = delete;
  WaylandIdle& operator=(const WaylandIdle&) = delete;

  ~WaylandIdle() override {
    if (watch_) g_source_remove(watch_);
    if (ext_notification_) ext_idle_notification_v1_destroy(ext_notification_);
    if (ext_notifier_) ext_idle_notifier_v1_destroy(ext_notifier_);
    if (kde_timeout_) org_kde_kwin_idle_timeout_release(kde_timeout_);
    if (kde_idle_) org_kde_kwin_idle_destroy(kde_idle_);
    if (seat_) wl_seat_destroy(seat_);
    if (registry_) wl_registry_destroy(registry_);
    if (display_) wl_display_disconnect(display_);
  }

  // Connects and asks for the notifications; false when the compositor offers neither the
  // protocol nor a seat.
  bool open() {
    display_ = wl_display_connect(nullptr);
    if (!display_) return false;
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    if (wl_display_roundtrip(display_) < 0 || !seat_) return false;
    if (protocol_ == WaylandIdleProtocol::ExtIdleNotify) {
      if (!ext_notifier_) return false;
      ext_notification_ = ext_idle_notifier_v1_get_idle_notification(ext_notifier_, kNotifyAfterMs, seat_);
      ext_idle_notification_v1_add_listener(ext_notification_, &kExtListener, this);
    } else {
      if (!kde_idle_) return false;
      kde_timeout_ = org_kde_kwin_idle_get_idle_timeout(kde_idle_, seat_, kNotifyAfterMs);
      org_kde_kwin_idle_timeout_add_listener(kde_timeout_, &kKdeListener, this);
    }
    if (wl_display_roundtrip(display_) < 0) return false;
    // Notifications are handled as they come, so an "idle" is stamped when it was sent rather
    // than at the next poll.
    watch_ = g_unix_fd_add(wl_display_get_fd(display_), static_cast<GIOCondition>(G_IO_IN | G_IO_ERR | G_IO_HUP),
                           &WaylandIdle::on_readable, this);
    return true;
  }

  std::optional<int64_t> idle_ms() override {
    if (!pump()) return std::nullopt;
    return state_.idle_ms(clocks_->monotonic_ms());
  }

 private:
  // Reads and handles what the compositor sent, without waiting; false once the connection broke.
  bool pump() {
    if (!display_ || wl_display_get_error(display_) != 0) return false;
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
    return wl_display_dispatch_pending(display_) >= 0 && wl_display_get_error(display_) == 0;
  }

  static gboolean on_readable(gint, GIOCondition, gpointer self) {
    auto* idle = static_cast<WaylandIdle*>(self);
    if (idle->pump()) return G_SOURCE_CONTINUE;
    idle->watch_ = 0;  // the next idle_ms answers nothing and the source is replaced
    return G_SOURCE_REMOVE;
  }

  static void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* self = static_cast<WaylandIdle*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat_) {
      self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0 && !self->ext_notifier_ &&
               self->protocol_ == WaylandIdleProtocol::ExtIdleNotify) {
      self->ext_notifier_ =
          static_cast<ext_idle_notifier_v1*>(wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0 && !self->kde_idle_ &&
               self->protocol_ == WaylandIdleProtocol::KdeKwinIdle) {
      self->kde_idle_ = static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    }
  }
  static void on_global_remove(void*, wl_registry*, uint32_t) {}

  static void idled(void* data) {
    auto* self = static_cast<WaylandIdle*>(data);
    self->state_.idled(self->clocks_->monotonic_ms());
  }
  static void resumed(void* data) { static_cast<WaylandIdle*>(data)->state_.resumed(); }
  static void ext_idled(void* data, ext_idle_notification_v1*) { idled(data); }
  static void ext_resumed(void* data, ext_idle_notification_v1*) { resumed(data); }
  static void kde_idled(void* data, org_kde_kwin_idle_timeout*) { idled(data); }
  static void kde_resumed(void* data, org_kde_kwin_idle_timeout*) { resumed(data); }

  static constexpr wl_registry_listener kRegistryListener{&on_global, &on_global_remove};
  static constexpr ext_idle_notification_v1_listener kExtListener{&ext_idled, &ext_resumed};
  static constexpr org_kde_kwin_idle_timeout_listener kKdeListener{&kde_idled, &kde_resumed};

  WaylandIdleProtocol protocol_;
  NotifiedIdle state_{kNotifyAfterMs};
  std::unique_ptr<IdleClocks> clocks_ = system_idle_clocks();
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  ext_idle_notifier_v1* ext_notifier_ = nullptr;
  ext_idle_notification_v1* ext_notification_ = nullptr;
  org_kde_kwin_idle* kde_idle_ = nullptr;
  org_kde_kwin_idle_timeout* kde_timeout_ = nullptr;
  guint watch_ = 0;
};

}  // namespace

std::unique_ptr<IdleSource> open_wayland_idle(WaylandIdleProtocol protocol) {
  auto idle = std::make_unique<WaylandIdle>(protocol);
  if (!idle->open()) return nullptr;
  return idle;
}

}  // namespace fern
