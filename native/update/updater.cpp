#include "updater.h"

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
                 InstallerLauncher& launcher, std::filesystem::path temp_root)
    : settings_(std::move(settings)),
      host_(host),
      fetcher_(fetcher),
      launcher_(launcher),
      temp_root_(std::move(temp_root)) {}

void Updater::check_and_download_update() {
  if (settings_.by_package_manager) return;
  auto key = parse_minisign_public_key_base64(settings_.pubkey_base64);
  auto current = parse_semver(settings_.current_version);
  if (!std::holds_alternative<MinisignPublicKey>(key) || !current ||
      !settings_.endpoint.starts_with("https://"))
    return;

  auto checked = fetcher_.get({settings_.endpoint, "application/json", kMaxManifestBytes,
                               kManifestTimeoutSeconds});
  auto* response = std::get_if<HttpResponse>(&checked);
  if (!response) return;
  auto answer = read_update_manifest(response->status, response->body, settings_.platform);
  auto* offer = std::get_if<UpdateOffer>(&answer);
  if (!offer || compare_semver(offer->parsed_version, *current) <= 0) return;

  if (pending_.holds_version(offer->version)) {
    host_.emit_to_all("update-ready", Json(offer->version));
    return;
  }

  auto downloaded = fetcher_.get({offer->url, "application/octet-stream", kMaxDownloadBytes,
                                  kDownloadTimeoutSeconds});
  auto* download = std::get_if<HttpResponse>(&downloaded);
  if (!download || download->status < 200 || download->status > 299) return;
  if (verify_minisign_for_version(download->body, offer->signature, std::get<MinisignPublicKey>(key),
                                  offer->version))
    return;

  std::string version = offer->version;
  pending_.store({std::move(*offer), std::move(download->body)});
  host_.emit_to_all("update-ready", Json(version));
}

std::optional<std::string> Updater::install_update() {
  if (settings_.by_package_manager) return std::string(kUpdatedByPackageManager);
  auto update = pending_.take();
  if (!update) return "No update downloaded";
  auto installer = installer_from_download(update->bytes);
  if (auto* error = std::get_if<InstallError>(&installer)) return error->text;
  auto staged = stage_installer(std::get<std::string>(installer), temp_root_);
  if (auto* error = std::get_if<InstallError>(&staged)) return error->text;

  host_.exit_cleanup();
  launcher_.start(std::get<std::filesystem::path>(staged), {"--passive"});
  host_.exit_app(0);
  return std::nullopt;
}

}  // namespace fern
