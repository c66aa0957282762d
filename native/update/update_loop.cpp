#include "update_loop.h"

#include <limits>

namespace fern {

std::uint64_t update_interval_seconds(const std::optional<nlohmann::json>& settings) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  if (!settings || !settings->is_object()) return kDefaultUpdateIntervalSeconds;
  auto it = settings->find("updateCheckHours");
  if (it == settings->end() || !it->is_number()) return kDefaultUpdateIntervalSeconds;
  if (it->is_number_integer()) {
    // Exact for every integer, where a double would round the large ones.
    if (!it->is_number_unsigned() && it->get<std::int64_t>() < 1) return kDefaultUpdateIntervalSeconds;
    auto hours = it->get<std::uint64_t>();
    if (hours < 1) return kDefaultUpdateIntervalSeconds;
    return hours > kMax / 3600 ? kMax : hours * 3600;
  }
  double hours = it->get<double>();
  if (!(hours >= 1.0)) return kDefaultUpdateIntervalSeconds;
  double seconds = hours * 3600.0;
  // 2^64 is exactly representable; anything at or above it does not fit.
  if (seconds >= 18446744073709551616.0) return kMax;
  return static_cast<std::uint64_t>(seconds);
}

std::optional<bool> update_auto_check(const std::optional<nlohmann::json>& settings) {
  if (!settings || !settings->is_object()) return std::nullopt;
  auto it = settings->find("updateAutoCheck");
  if (it == settings->end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

void update_check_loop(const UpdateLoopSteps& steps) {
  std::uint64_t elapsed = 0;
  while (steps.sleep(kUpdateTickSeconds)) {
    std::uint64_t interval = update_interval_seconds(steps.read_settings());
    elapsed += kUpdateTickSeconds;
    if (elapsed < interval) continue;
    // A setting of either value restarts the count, so switching checks back on waits a whole
    // interval from the last skipped due time.
    auto auto_check = update_auto_check(steps.read_settings());
    if (auto_check) elapsed = 0;
    if (auto_check == false) continue;
    steps.run_pass();
    elapsed = 0;
  }
}

}  // namespace fern
