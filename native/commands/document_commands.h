// Bodies of the load and save commands of the three documents the pages keep.
#pragma once

#include "commands/commands.h"

namespace fern {

Outcome cmd_load_config(CallContext&, const Args&);
Outcome cmd_save_config(CallContext&, const Args&);
Outcome cmd_load_usage(CallContext&, const Args&);
Outcome cmd_save_usage(CallContext&, const Args&);
Outcome cmd_load_notes(CallContext&, const Args&);
Outcome cmd_save_notes(CallContext&, const Args&);
// The two saves above for the page's own text of the document (see dispatch_call_text).
Outcome cmd_save_usage_text(CallContext&, const CheckedJson& usage);
Outcome cmd_save_notes_text(CallContext&, const CheckedJson& notes);

}  // namespace fern
