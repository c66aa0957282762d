/*
 * Mirrors the compositor's windows into a ToplevelList. open() binds the manager and waits for one
 * roundtrip; each window announced gets a handle with its own listener, which passes app id,
 * activation, done and closed events to list_ under an id made from the handle. These callbacks
 * run while the shared connection dispatches, be it from the main loop or from list(), which pumps
 * before it answers.
 */
#include "wayland_toplevels.h"

#include <string_view>
#include <vector>

#include "wayland_connection.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace fern {
namespace {

// Version 3 adds only a parent event; nothing newer is known here.
constexpr uint32_t kManagerVersion = 3;

class ForeignToplevels final : public WaylandToplevels {
 public:
  ForeignToplevels() = default;
  // The listeners hold this object's address, so it must stay where it was made; deleting the
  // copies rules out moves too.
  ForeignToplevels(const ForeignToplevels&) = delete;
  ForeignToplevels& operator=(const ForeignToplevels&) = delete;
  ~ForeignToplevels() override {
    // The handles and the manager live on the connection, which connection_ keeps open until this
    // body has run.
    for (auto* handle : handles_) zwlr_foreign_toplevel_handle_v1_destroy(handle);
    if (manager_) {
      // After the finished event the compositor has already dropped its side of the manager, so no
      // further request may go to it.
      if (!finished_) zwlr_foreign_toplevel_manager_v1_stop(manager_);
      zwlr_foreign_toplevel_manager_v1_destroy(manager_);
    }
  }

  bool open() {
    connection_ = WaylandConnection::shared();
    if (!connection_) return false;
    manager_ = connection_->bind<zwlr_foreign_toplevel_manager_v1>(zwlr_foreign_toplevel_manager_v1_interface,
                                                                    kManagerVersion);
    if (!manager_) return false;
    // Must come before the roundtrip, or the windows announced during it would go unheard.
    zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &kManagerListener, this);
    // The compositor lists its windows at once: the first answer already knows the one in front.
    return connection_->roundtrip();
  }

  const ToplevelList* list() override {
    // The pointer returned leads into this object: it lasts as long as the object does, and what
    // it shows changes with later events.
    if (finished_ || !connection_->pump()) return nullptr;
    return &list_;
  }

 private:
  // An address is unique only while its handle exists, so on_closed reports the closing before it
  // destroys the handle; a later window may get the same address.
  static ToplevelList::Id id(zwlr_foreign_toplevel_handle_v1* handle) { return reinterpret_cast<ToplevelList::Id>(handle); }
  static ForeignToplevels* self(void* data) { return static_cast<ForeignToplevels*>(data); }

  static void on_toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
    self(data)->handles_.push_back(handle);
    // Attached within the callback, since the window's first events follow right behind and are
    // dropped without a listener.
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandleListener, data);
  }
  static void on_finished(void* data, zwlr_foreign_toplevel_manager_v1*) { self(data)->finished_ = true; }

  static void on_app_id(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* app_id) {
    self(data)->list_.app_id(id(handle), app_id ? std::string_view(app_id) : std::string_view());
  }
  static void on_state(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states) {
    // Each event carries the whole set of states, so a missing activated entry means the window is
    // no longer in front. The array's size is in bytes: 8 bytes are two entries, and an empty
    // array reports false.
    bool activated = false;
    const auto* begin = static_cast<const uint32_t*>(states->data);
    for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
      if (begin[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) activated = true;
    }
    self(data)->list_.state(id(handle), activated);
  }
  static void on_done(void* data, zwlr_foreign_toplevel_handle_v1* handle) { self(data)->list_.done(id(handle)); }
  static void on_closed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    auto* s = self(data);
    s->list_.closed(id(handle));
    // Left in handles_, the handle would be destroyed a second time by the destructor.
    std::erase(s->handles_, handle);
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
  }
  static void on_title(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
  static void on_output(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
  static void on_parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

  static constexpr zwlr_foreign_toplevel_manager_v1_listener kManagerListener{&on_toplevel, &on_finished};
  // The order is the protocol's, with on_output standing for both enter and leave. Events of no
  // interest still need a function, because libwayland aborts on an empty entry.
  static constexpr zwlr_foreign_toplevel_handle_v1_listener kHandleListener{
      &on_title, &on_app_id, &on_output, &on_output, &on_state, &on_done, &on_closed, &on_parent};

  std::shared_ptr<WaylandConnection> connection_;
  zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
  std::vector<zwlr_foreign_toplevel_handle_v1*> handles_;
  ToplevelList list_;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<WaylandToplevels> open_wayland_toplevels() {
  auto toplevels = std::make_unique<ForeignToplevels>();
  // A failure part way needs no cleanup here: the destructor copes with a missing manager.
  if (!toplevels->open()) return nullptr;
  return toplevels;
}

}  // namespace fern
