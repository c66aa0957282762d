#pragma once
// The periodic update check: every half hour, re-read the two update settings and run a pass
// once the configured interval has gone by.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>

namespace fern {

inline constexpr std::uint64_t kUpdateTickSeconds = 1800;
inline constexpr std::uint64_t kDefaultUpdateIntervalSeconds = 43200;

// `updateCheckHours` as whole seconds (saturating), or the default when it is not a number of at
// least 1 or the settings are missing or not an object.
std::uint64_t update_interval_seconds(const std::optional<nlohmann::json>& settings);

// `updateAutoCheck` when it is a boolean; nullopt when it is missing or anything else.
std::optional<bool> update_auto_check(const std::optional<nlohmann::json>& settings);

struct UpdateLoopSteps {
  // Sleeps the given number of seconds; false ends the loop (only tests say so).
  std::function<bool(std::uint64_t)> sleep;
  std::function<std::optional<nlohmann::json>()> read_settings;
  std::function<void()> run_pass;  // returns when the pass has ended
};

// The body of the update thread. With a sleep that always answers true it never returns.
void update_check_loop(const UpdateLoopSteps& steps);

}  // namespace fern
