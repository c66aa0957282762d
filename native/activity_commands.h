// The activity poll's one call a second.
#pragma once

#include "commands.h"

namespace fern {

// {grace} -> {idle, app}: the idle seconds, and the program in front when idle is below grace ("" else),
// so the poll's two questions cost one round trip.
Outcome cmd_poll_activity(CallContext&, const Args&);

}  // namespace fern
