#include "session_idle.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>

#include "idle_sources.h"

namespace fern {
namespace {

// A source that stops answering is replaced, but the candidates are not all tried again every
// second: each try may cost a round trip to the bus or a new connection to the compositor.
constexpr int64_t kRetryMs = 30000;
// The two clock readings around a call, coarse clocks and the sources' whole milliseconds: the
// last input must move by more than this to be new input rather than the call's own delay.
constexpr int64_t kSlackMs = 20;

int64_t clock_ms(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

class SystemClocks final : public IdleClocks {
 public:
  int64_t boottime_ms() override { return clock_ms(CLOCK_BOOTTIME); }
  int64_t monotonic_ms() override { return clock_ms(CLOCK_MONOTONIC); }
};

}  // namespace

std::unique_ptr<IdleClocks> system_idle_clocks() { return std::make_unique<SystemClocks>(); }

SessionIdle::SessionIdle(std::vector<IdleCandidate> candidates, std::unique_ptr<IdleClocks> clocks, Say say)
    : candidates_(std::move(candidates)),
      clocks_(std::move(clocks)),
      say_(std::move(say)),
      input_boot_(clocks_->boottime_ms()) {}

std::string_view SessionIdle::source() const {
  return current_ ? std::string_view(candidates_[current_index_].label) : std::string_view();
}

std::optional<int64_t> SessionIdle::ask() {
  if (current_) {
    if (auto ms = current_->idle_ms()) return ms;
    current_.reset();
  }
  const int64_t now = clocks_->monotonic_ms();
  if (last_choice_mono_ && now - *last_choice_mono_ < kRetryMs) return std::nullopt;
  last_choice_mono_ = now;
  for (size_t i = 0; i < candidates_.size(); ++i) {
    IdleCandidate& c = candidates_[i];
    auto source = c.open();
    if (!source) continue;
    auto ms = source->idle_ms();
    if (!ms) continue;
    current_ = std::move(source);
    current_index_ = i;
    if (!c.note.empty()) {
      say_(c.note);
      c.note.clear();
    }
    return ms;
  }
  if (!warned_) {
    warned_ = true;
    say_("nothing in this session tells the time since the last input: breaks cannot be detected in this session");
  }
  return std::nullopt;
}

int64_t SessionIdle::idle_secs() {
  const int64_t before = clocks_->monotonic_ms();
  const std::optional<int64_t> reported = ask();
  const int64_t after = clocks_->monotonic_ms();
  const int64_t boot = clocks_->boottime_ms();
  int64_t idle = 0;
  if (reported) {
    idle = std::max<int64_t>(0, *reported);
    // The input the source speaks of happened between `before - idle` and `after - idle` on the
    // monotonic clock. Only an input surely newer than the one kept moves the boot-time instant:
    // after a suspend the source's clock has stood still, its idle time is short, and taking
    // `boot - idle` as the last input would forget the time asleep.
    if (!input_mono_ || before - idle > *input_mono_ + kSlackMs) {
      input_mono_ = after - idle;
      input_boot_ = boot - idle;
    }
  }
  idle = std::max(idle, boot - input_boot_);
  return idle / 1000;
}

std::vector<IdleCandidate> session_idle_candidates() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::vector<IdleCandidate> list;
  // GNOME, on Wayland and on X11 alike.
  list.push_back({"org.gnome.Mutter.IdleMonitor", [] { return open_dbus_idle(kMutterIdleMonitor); }});
  if (wayland && *wayland) {
    list.push_back({"org.freedesktop.ScreenSaver", [] { return open_dbus_idle(kKdeScreenSaver); }});
    list.push_back({"ext-idle-notify-v1", [] { return open_wayland_idle(WaylandIdleProtocol::ExtIdleNotify); }});
    list.push_back({"org_kde_kwin_idle", [] { return open_wayland_idle(WaylandIdleProtocol::KdeKwinIdle); }});
    list.push_back({"Xwayland", open_x11_idle,
                    "this Wayland session tells the idle time only through Xwayland: input to Wayland windows "
                    "is not seen, so typing into one reads as being away"});
  } else {
    list.push_back({"X11 screen saver", open_x11_idle});
  }
  return list;
}

}  // namespace fern
