// The desktop interfaces on this system: the X server's answers, GDK's pointer and the
// StatusNotifierItem tray.
#pragma once

#include "desktop.h"
#include "tray.h"

namespace fern {

class LinuxDesktop final : public IdleTime, public ForegroundApp, public Cursor, public Tray {
 public:
  int64_t idle_secs() override;
  std::string name() override;
  std::optional<AppIcon> icon() override;
  std::optional<Point> position() override;
  std::optional<TrayFailure> create(TrayConfig config) override;
};

}  // namespace fern
