// Bodies of the load and save commands of the three documents the pages keep.
#pragma once

#include "commands.h"

namespace fern {

Outcome cmd_load_config(CallContext&, const Args&);
Outcome cmd_save_config(CallContext&, const Args&);
Outcome cmd_load_usage(CallContext&, const Args&);
Outcome cmd_save_usage(CallContext&, const Args&);
Outcome cmd_load_notes(CallContext&, const Args&);
Outcome cmd_save_notes(CallContext&, const Args&);

}  // namespace fern
