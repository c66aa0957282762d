// Global hotkeys as passive key grabs on the X root window.
#pragma once

#include <memory>

#include "hotkeys.h"

namespace fern {

// Uses GDK's X connection, so events arrive through GTK's main loop on the UI thread.
// nullptr when the display is not X11.
std::unique_ptr<GlobalHotkeys> make_x11_hotkeys(GlobalHotkeys::Handler handler);

}  // namespace fern
