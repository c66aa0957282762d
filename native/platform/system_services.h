// The probes and the tray as this system provides them: the session's idle time and program in
// front (the compositor's or the X server's), GDK's pointer and the StatusNotifierItem tray.
#pragma once

#include "probes.h"
#include "session_foreground.h"
#include "session_idle.h"
#include "tray.h"

namespace fern {

class SystemServices final : public IdleTime, public ForegroundApp, public Cursor, public Tray {
 public:
  SystemServices();
  int64_t idle_secs() override;
  std::string name() override;
  std::optional<AppIcon> icon() override;
  std::optional<Point> position() override;
  std::optional<TrayFailure> create(TrayConfig config) override;

 private:
  SessionIdle idle_;
  SessionForeground foreground_;
};

}  // namespace fern
