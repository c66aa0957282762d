/*
 * Answers one poll from two probes, skipping the front-program probe once idle reaches grace.
 */
#include "activity_commands.h"

#include "platform/x11_probes.h"

namespace fern {

Outcome cmd_poll_activity(CallContext&, const Args& a) {
  const int64_t idle = get_idle_secs();
  return Json{{"idle", idle}, {"app", static_cast<double>(idle) < a.number("grace") ? get_active_app() : std::string()}};
}

}  // namespace fern
