/*
 * Carries an update from the server's answer to a started installer, in two separate steps.
 * check_and_download_update fetches the manifest, compares versions, downloads and verifies, and
 * only then stores the bytes in pending_ and announces them. install_update later takes them out,
 * stages the installer and leaves its start to the host's quit sequence. pending_ is the only
 * thing that passes between the two.
 */
#include "updater.h"

#include <memory>
#include <variant>

#include "minisign.h"

namespace fern {
namespace {

constexpr std::size_t kMaxManifestBytes = 1024 * 1024;
constexpr long kManifestTimeoutSeconds = 30;
// Installers are tens of megabytes; the bound only keeps an endless body from filling memory.
constexpr std::size_t kMaxDownloadBytes = 256 * 1024 * 1024;
constexpr long kDownloadTimeoutSeconds = 30 * 60;

}  // namespace

Updater::Updater(UpdaterSettings settings, UpdateHost& host, HttpFetcher& fetcher,
                 InstallerLauncher& launcher, StagingPlaces staging)
    : settings_(std::move(settings)),
      host_(host),
      fetcher_(fetcher),
      launcher_(launcher),
      staging_(std::move(staging)) {}

std::optional<std::string> Updater::check_and_download_update() {
  if (settings_.by_package_manager) return std::string(kUpdatedByPackageManager);
  auto key = parse_minisign_public_key_base64(settings_.pubkey_base64);
  auto current = parse_semver(settings_.current_version);
  // Key, version and address are checked before any request, so a build that could never accept an
  // update does not contact the server.
  if (!std::holds_alternative<MinisignPublicKey>(key) || !current ||
      !settings_.endpoint.starts_with("https://"))
    return "this build has no usable update server or key";

  auto checked = fetcher_.get({settings_.endpoint, "application/json", kMaxManifestBytes,
                               kManifestTimeoutSeconds});
  if (auto* error = std::get_if<std::string>(&checked)) return "update server not reached: " + *error;
  auto& response = std::get<HttpResponse>(checked);
  auto answer = read_update_manifest(response.status, response.body, settings_.platform);
  if (auto* error = std::get_if<ManifestError>(&answer)) return error->text;
  auto* offer = std::get_if<UpdateOffer>(&answer);
  // An equal version counts as nothing newer: running 1.4.0, an offer of 1.4.0 ends here and 1.4.1
  // goes on.
  if (!offer || compare_semver(offer->parsed_version, *current) <= 0) return std::nullopt;

  // This version was downloaded and verified by an earlier pass, so it is announced again without
  // a second download.
  if (pending_.holds_version(offer->version)) {
    host_.emit_to_all("update-ready", Json(offer->version));
    return std::nullopt;
  }

  auto downloaded = fetcher_.get({offer->url, "application/octet-stream", kMaxDownloadBytes,
                                  kDownloadTimeoutSeconds});
  if (auto* error = std::get_if<std::string>(&downloaded)) return "update download failed: " + *error;
  auto& download = std::get<HttpResponse>(downloaded);
  if (download.status < 200 || download.status > 299)
    return "update download answered status " + std::to_string(download.status);
  // The check takes the offered version as well as the bytes, and it comes before the store, so a
  // refused download never replaces a waiting update.
  if (auto error = verify_minisign_for_version(download.body, offer->signature,
                                               std::get<MinisignPublicKey>(key), offer->version))
    return "update signature refused: " + *error;

  // Copied first, because the next line moves the offer away and the event still needs its
  // version.
  std::string version = offer->version;
  pending_.store({std::move(*offer), std::move(download.body)});
  host_.emit_to_all("update-ready", Json(version));
  return std::nullopt;
}

std::optional<std::string> Updater::install_update() {
  if (settings_.by_package_manager) return std::string(kUpdatedByPackageManager);
  // Taking empties the pending slot before anything can fail, so after a failed install a later
  // pass has to download again.
  auto update = pending_.take();
  if (!update) return "No update downloaded";
  auto installer = installer_from_download(update->bytes);
  if (auto* error = std::get_if<InstallError>(&installer)) return error->text;
  auto staged = stage_installer(std::get<std::string>(installer), staging_);
  if (auto* error = std::get_if<InstallError>(&staged)) return error->text;

  // The installer starts only once the pages have saved what they count: it replaces the program.
  host_.quit_then([&launcher = launcher_,
                   ready = std::make_shared<StagedInstaller>(std::move(std::get<StagedInstaller>(staged)))] {
    // std::function needs a copyable callable, and the shared_ptr makes the lambda one whatever
    // StagedInstaller allows. The installer is moved out here, so the callback is good for one
    // run. The launcher is captured by reference and must still exist when the host calls this.
    launcher.start(std::move(*ready), {"--passive"});
  });
  return std::nullopt;
}

}  // namespace fern
