#pragma once
// The process's update service: the build's updater settings, the HTTPS client, the waiting
// update, and the two ways passes start on their own (once at start-up, then periodically).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "updater.h"

namespace fern {

inline constexpr std::string_view kUpdatePath = "/api/fernstroll/update";

// "https://" + host + the fixed path, when host is a plain host name or address with an optional
// port; nullopt otherwise.
std::optional<std::string> update_endpoint_for_host(std::string_view host);

// The build's settings. Only a test build, made with FERN_UPDATE_ENV_OVERRIDE (off by default),
// lets FERN_UPDATE_HOST and FERN_UPDATE_PUBKEY from the environment replace the host and key; the
// program users run reads neither.
UpdaterSettings updater_settings_from_build();


// Shared by the tasks and the thread it starts, so it outlives the static that holds it when
// the process ends with a pass still running.
class UpdateService : public std::enable_shared_from_this<UpdateService> {
 public:
  // Reads the build settings and the environment once.
  static std::shared_ptr<UpdateService> create(std::unique_ptr<UpdateHost> host);
  UpdateService(const UpdateService&) = delete;
  UpdateService& operator=(const UpdateService&) = delete;

  Updater& updater() { return *updater_; }

  // One pass on the asynchronous runtime; nothing waits for it.
  void startup_update_check();
  // The periodic thread; detached, it lives as long as the process.
  void start_update_check_loop();

 private:
  explicit UpdateService(std::unique_ptr<UpdateHost> host);

  std::unique_ptr<UpdateHost> host_;
  std::unique_ptr<HttpFetcher> fetcher_;
  DetachedLauncher launcher_;
  std::unique_ptr<Updater> updater_;
};

}  // namespace fern
