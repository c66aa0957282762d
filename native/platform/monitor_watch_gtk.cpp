#include "monitor_watch.h"

#include <utility>

#include <gtk/gtk.h>

namespace fern {
namespace {

// Long enough for fluxbox, IceWM or mutter to have moved the windows of a monitor that went away
// (they do at once), short of the 400 ms after which the pill saves a place it was moved to.
constexpr guint kSettleMs = 300;

class GdkMonitorWatch final : public MonitorWatch {
 public:
  GdkMonitorWatch(GdkScreen* screen, std::function<void()> changed) : screen_(screen), changed_(std::move(changed)) {
    g_signal_connect(screen_, "monitors-changed", G_CALLBACK(+[](GdkScreen*, gpointer self) {
                       static_cast<GdkMonitorWatch*>(self)->restart();
                     }),
                     this);
  }
  ~GdkMonitorWatch() override {
    g_signal_handlers_disconnect_by_data(screen_, this);
    if (settle_) g_source_remove(settle_);
  }
  GdkMonitorWatch(const GdkMonitorWatch&) = delete;
  GdkMonitorWatch& operator=(const GdkMonitorWatch&) = delete;

 private:
  // One change often comes as several signals (the screen's size, then each monitor): one call.
  void restart() {
    if (settle_) g_source_remove(settle_);
    settle_ = g_timeout_add(kSettleMs, [](gpointer data) -> gboolean {
      auto* self = static_cast<GdkMonitorWatch*>(data);
      self->settle_ = 0;
      self->changed_();
      return G_SOURCE_REMOVE;
    }, this);
  }

  GdkScreen* screen_;
  std::function<void()> changed_;
  guint settle_ = 0;
};

}  // namespace

std::unique_ptr<MonitorWatch> watch_monitors(std::function<void()> changed) {
  GdkScreen* screen = gdk_screen_get_default();
  if (!screen) return nullptr;
  return std::make_unique<GdkMonitorWatch>(screen, std::move(changed));
}

}  // namespace fern
