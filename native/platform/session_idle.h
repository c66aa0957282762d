// Idle time from whichever part of the session can tell it (the compositor over D-Bus or Wayland,
// the X server), chosen at run time, with the time the machine slept counted as time away.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probes.h"

namespace fern {

// One place that knows the user's idle time.
class IdleSource {
 public:
  virtual ~IdleSource() = default;
  // Milliseconds since the last input, measured on a clock that stops while the machine sleeps
  // (as the X server's and the compositors' do); nothing when it cannot answer now.
  virtual std::optional<int64_t> idle_ms() = 0;
};

// The two clocks the rule below compares; the real ones are CLOCK_BOOTTIME and CLOCK_MONOTONIC.
class IdleClocks {
 public:
  virtual ~IdleClocks() = default;
  virtual int64_t boottime_ms() = 0;   // runs on through a suspend
  virtual int64_t monotonic_ms() = 0;  // stops with the machine, like the sources' clocks
};

std::unique_ptr<IdleClocks> system_idle_clocks();

// A way to reach a source, tried in order when none is in use.
struct IdleCandidate {
  std::string label;
  std::function<std::unique_ptr<IdleSource>()> open;  // nullptr: not in this session
  std::string note = {};  // said once on stderr when this one is chosen (what it cannot see)
};

// The seconds since the last input, from the first candidate that answers. The instant of the
// last input the sources showed is kept on the boot-time clock, and the answer is never below
// the time since it: a machine that slept an hour after the last key press answers an hour,
// whatever the source's own clock did meanwhile. With no source at all no input is ever seen, so
// the answer grows from the start: breaks cannot be told from sitting there, and this reads as
// away rather than as always at the desk.
class SessionIdle final : public IdleTime {
 public:
  using Say = std::function<void(std::string_view)>;
  SessionIdle(std::vector<IdleCandidate> candidates, std::unique_ptr<IdleClocks> clocks, Say say);
  int64_t idle_secs() override;
  // Label of the source in use; "" when none.
  std::string_view source() const;

 private:
  std::optional<int64_t> ask();
  void choose();

  std::vector<IdleCandidate> candidates_;
  std::unique_ptr<IdleClocks> clocks_;
  Say say_;
  std::unique_ptr<IdleSource> current_;
  size_t current_index_ = 0;
  std::optional<int64_t> last_choice_mono_;  // when the candidates were last tried
  bool warned_ = false;
  // The newest input seen, as the latest monotonic instant it can have been (the call's end),
  // and the same input on the boot-time clock.
  std::optional<int64_t> input_mono_;
  int64_t input_boot_ = 0;
};

// The candidates of this session, in the order they are asked: the compositor's own figure first,
// the X server's last in a Wayland session (it sees only input to X11 windows there).
std::vector<IdleCandidate> session_idle_candidates();

}  // namespace fern
