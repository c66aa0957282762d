// Idle time from a Wayland compositor's idle notifications (ext-idle-notify-v1, or the
// org_kde_kwin_idle that older wlroots compositors offer), on the program's Wayland connection.
#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "idle_sources.h"
#include "wayland_connection.h"

namespace fern {
namespace {

// Notified after this long without input: whole seconds need no finer step, and a longer one
// would read the first seconds away as 0.
constexpr uint32_t kNotifyAfterMs = 1000;

// Keeps no running count: listener callbacks move state_ between idle and active, and idle_ms
// works out the time from it when asked. Only one protocol's pair of pointers is filled in, chosen
// by protocol_.
class WaylandIdle final : public IdleSource {
 public:
  explicit WaylandIdle(WaylandIdleProtocol protocol) : protocol_(protocol) {}
  // The listeners hold this object's address and the destructor releases its protocol objects, so
  // a copy would release them twice.
  WaylandIdle(const WaylandIdle&) = delete;
  WaylandIdle& operator=(const WaylandIdle&) = delete;

  // The notification goes before the notifier that made it, and the seat last. Null checks cover
  // an open() that stopped halfway. connection_ is released after this body, so it is still held
  // while the objects are destroyed.
  ~WaylandIdle() override {
    if (ext_notification_) ext_idle_notification_v1_destroy(ext_notification_);
    if (ext_notifier_) ext_idle_notifier_v1_destroy(ext_notifier_);
    if (kde_timeout_) org_kde_kwin_idle_timeout_release(kde_timeout_);
    if (kde_idle_) org_kde_kwin_idle_destroy(kde_idle_);
    if (seat_) wl_seat_destroy(seat_);
  }

  // Asks for the notifications; false when the compositor offers neither the protocol nor a seat.
  bool open() {
    connection_ = WaylandConnection::shared();
    if (!connection_) return false;
    seat_ = connection_->bind<wl_seat>(wl_seat_interface, 1);
    if (!seat_) return false;
    if (protocol_ == WaylandIdleProtocol::ExtIdleNotify) {
      ext_notifier_ = connection_->bind<ext_idle_notifier_v1>(ext_idle_notifier_v1_interface, 1);
      if (!ext_notifier_) return false;
      // The same kNotifyAfterMs is given to state_, which subtracts it from the time of the
      // notice; the two must stay equal or the idle time is off by the difference.
      ext_notification_ = ext_idle_notifier_v1_get_idle_notification(ext_notifier_, kNotifyAfterMs, seat_);
      ext_idle_notification_v1_add_listener(ext_notification_, &kExtListener, this);
    } else {
      kde_idle_ = connection_->bind<org_kde_kwin_idle>(org_kde_kwin_idle_interface, 1);
      if (!kde_idle_) return false;
      kde_timeout_ = org_kde_kwin_idle_get_idle_timeout(kde_idle_, seat_, kNotifyAfterMs);
      org_kde_kwin_idle_timeout_add_listener(kde_timeout_, &kKdeListener, this);
    }
    return connection_->roundtrip();
  }

  // Needs an open() that succeeded, since connection_ is used unchecked. A failed pump answers
  // nullopt rather than a time from old state.
  std::optional<int64_t> idle_ms() override {
    if (!connection_->pump()) return std::nullopt;
    return state_.idle_ms(clocks_->monotonic_ms());
  }

 private:
  // The event carries no time, so the clock is read when the callback runs. A notice at 50000 ms
  // means idle since 49000, and a question at 52500 answers 3500.
  static void idled(void* data) {
    auto* self = static_cast<WaylandIdle*>(data);
    self->state_.idled(self->clocks_->monotonic_ms());
  }
  static void resumed(void* data) { static_cast<WaylandIdle*>(data)->state_.resumed(); }
  static void ext_idled(void* data, ext_idle_notification_v1*) { idled(data); }
  static void ext_resumed(void* data, ext_idle_notification_v1*) { resumed(data); }
  static void kde_idled(void* data, org_kde_kwin_idle_timeout*) { idled(data); }
  static void kde_resumed(void* data, org_kde_kwin_idle_timeout*) { resumed(data); }

  // libwayland keeps the pointer to the listener instead of copying it, so these tables must
  // outlive the objects; static storage sees to that.
  static constexpr ext_idle_notification_v1_listener kExtListener{&ext_idled, &ext_resumed};
  static constexpr org_kde_kwin_idle_timeout_listener kKdeListener{&kde_idled, &kde_resumed};

  WaylandIdleProtocol protocol_;
  NotifiedIdle state_{kNotifyAfterMs};
  std::unique_ptr<IdleClocks> clocks_ = system_idle_clocks();
  std::shared_ptr<WaylandConnection> connection_;
  wl_seat* seat_ = nullptr;
  ext_idle_notifier_v1* ext_notifier_ = nullptr;
  ext_idle_notification_v1* ext_notification_ = nullptr;
  org_kde_kwin_idle* kde_idle_ = nullptr;
  org_kde_kwin_idle_timeout* kde_timeout_ = nullptr;
};

}  // namespace

std::unique_ptr<IdleSource> open_wayland_idle(WaylandIdleProtocol protocol) {
  auto idle = std::make_unique<WaylandIdle>(protocol);
  // An object that failed to open is destroyed here, so callers only get one whose connection_ is
  // set.
  if (!idle->open()) return nullptr;
  return idle;
}

}  // namespace fern
