#pragma once
// One update pass (check, download, verify, keep, announce) and the install of what it kept.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "https_fetcher.h"
#include "installer.h"
#include "pending_update.h"

namespace fern {

using Json = nlohmann::json;

// What the update service needs from the program around it.
class UpdateHost {
 public:
  virtual ~UpdateHost() = default;
  // Any thread.
  virtual void emit_to_all(std::string_view event, const Json& payload) = 0;
  // "config.json" read whole and parsed; nullopt when there is none or it is unreadable or invalid.
  // Any thread.
  virtual std::optional<Json> read_settings() = 0;
  // Ends the program the way the tray's Quit does (the pages save first, bounded by the quit
  // fallback) and runs hand_over once the windows are hidden, just before the process ends. UI thread.
  virtual void quit_then(std::function<void()> hand_over) = 0;
};

struct UpdaterSettings {
  std::string endpoint;       // https address of the update manifest
  std::string pubkey_base64;  // base64 of the two-line minisign public key
  std::string current_version;
  std::string platform;
  // Updated by the system's package manager: no pass reaches the network, nothing is installed.
  bool by_package_manager = false;
};

inline constexpr std::string_view kUpdatedByPackageManager =
    "This copy is updated by the system's package manager";

class Updater {
 public:
  Updater(UpdaterSettings settings, UpdateHost& host, HttpFetcher& fetcher,
          InstallerLauncher& launcher, StagingPlaces staging);

  // One pass. Every failure leaves the pending update as it was and sends nothing; the answer says
  // why the pass could not tell whether there is something newer (the server not reached, its
  // answer not a valid update manifest, the download failed or not signed by our key), or nothing
  // when it could: nothing newer, or the newer version now waits. Any thread; passes may overlap.
  std::optional<std::string> check_and_download_update();

  std::optional<std::string> pending_version() const { return pending_.version(); }
  bool by_package_manager() const { return settings_.by_package_manager; }

  // Takes the waiting update and stages its installer; on success the host quits the program and
  // starts the installer on its way out. Otherwise the text to reject with; the update is gone
  // either way. A package manager's copy always rejects. UI thread.
  std::optional<std::string> install_update();

 private:
  UpdaterSettings settings_;
  UpdateHost& host_;
  HttpFetcher& fetcher_;
  InstallerLauncher& launcher_;
  StagingPlaces staging_;
  PendingUpdate pending_;
};

}  // namespace fern
