#pragma once
// The update service inside the program: what setup_app starts, and the three command bodies.

#include "commands/commands.h"

namespace fern {

class App;

// setup_app calls these once, in this order, after the tray is built. The first puts the empty
// pending update in place and starts the start-up pass on the asynchronous runtime; the second
// starts the periodic update thread.
void startup_update_check(App& app);
void start_update_check_loop(App& app);

// Command bodies (rows of the command table).
Outcome cmd_pending_update(CallContext& call, const Args& args);
void cmd_check_for_updates(CallContext call, Args args, Responder respond);
Outcome cmd_install_update(CallContext& call, const Args& args);
// Who updates this copy: "self" (the signed self-update) or "package manager".
Outcome cmd_update_mode(CallContext& call, const Args& args);

}  // namespace fern
