// Hearing that the screen's monitors changed: one plugged in or out, a mode change.
#pragma once

#include <functional>
#include <memory>

namespace fern {

// Calls its handler on the UI thread while it lives.
class MonitorWatch {
 public:
  virtual ~MonitorWatch() = default;
};

// The handler runs once the monitors have stayed as they are for a moment, so a window manager that
// moves windows itself when a monitor goes away has done so first. nullptr without a screen.
std::unique_ptr<MonitorWatch> watch_monitors(std::function<void()> changed);

}  // namespace fern
