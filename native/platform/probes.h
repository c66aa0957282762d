// What the program reads of the user's desktop: idle time, the program in front and its icon, and
// the pointer. Small interfaces, so the command bodies run the same against fakes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "geometry.h"

namespace fern {

class IdleTime {
 public:
  virtual ~IdleTime() = default;
  // Whole seconds since the last keyboard or mouse input. When the system cannot say, it grows
  // from the program's start (no input seen reads as away, never as at the desk: session_idle.h).
  virtual int64_t idle_secs() = 0;
};

struct AppIcon {
  std::string exe;   // same name as ForegroundApp::name
  std::string icon;  // "data:image/png;base64,..."
};

class ForegroundApp {
 public:
  virtual ~ForegroundApp() = default;
  // File name of the active window's program ("" when there is none or it cannot be read).
  virtual std::string name() = 0;
  // That program and its icon; nothing on any failure.
  virtual std::optional<AppIcon> icon() = 0;
};

class Cursor {
 public:
  virtual ~Cursor() = default;
  // The pointer's position on the screen, physical.
  virtual std::optional<Point> position() = 0;
};

}  // namespace fern
