// The program's handlers on the shell: the start-up step and the second launch.
#pragma once

#include <string_view>

#include "app.h"
#include "platform/single_instance.h"

namespace fern {

// Runs once on the UI thread when both windows exist. An error text is fatal.
std::optional<std::string> setup_app(App& app);

// A second launch: bring the dashboard forward and tell the pages.
void on_second_instance(App& app, const SecondLaunch& launch);

void emit_go_tab(App& app, std::string_view tab);

}  // namespace fern
