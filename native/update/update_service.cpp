/*
 * Builds the updater from the build's settings and starts its passes: one on the asynchronous
 * runtime, the others from a detached thread that runs update_check_loop. Both hold a shared_ptr
 * to the service, so it stays alive while they work. They share one Updater, and neither is
 * started when a package manager does the updating.
 */
#include "update_service.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "async_runtime.h"
#include "build_settings.h"
#include "update_loop.h"
#include "update_manifest.h"

namespace fern {
namespace {

// A variable that is set but empty counts as unset, so it cannot blank out a default.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

bool host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-';
}

}  // namespace

std::optional<std::string> update_endpoint_for_host(std::string_view host) {
  std::string_view name = host, port;
  // Splitting at the last colon leaves any earlier one in the name, where host_char refuses it:
  // "example.org:8443" passes, "a:b:1" does not. Slashes and "@" are refused too, so host cannot
  // add a path or user part to the address.
  if (auto colon = host.rfind(':'); colon != std::string_view::npos) {
    name = host.substr(0, colon);
    port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5) return std::nullopt;
    for (char c : port)
      if (c < '0' || c > '9') return std::nullopt;
  }
  if (name.empty() || name.front() == '.' || name.front() == '-') return std::nullopt;
  for (char c : name)
    if (!host_char(c)) return std::nullopt;
  return "https://" + std::string(host) + std::string(kUpdatePath);
}

UpdaterSettings updater_settings_from_build() {
  std::string host = build::kUpdateHost;
  std::string key = build::kUpdatePublicKey;
  if constexpr (build::kUpdateEnvOverride) {
    if (auto h = env("FERN_UPDATE_HOST")) host = *h;
    if (auto k = env("FERN_UPDATE_PUBKEY")) key = *k;
  }
  // An unusable host leaves the endpoint empty, which makes every pass end at once.
  return {update_endpoint_for_host(host).value_or(""), key, build::kVersion,
          std::string(update_platform_name()), build::kUpdatesByPackageManager};
}

std::shared_ptr<UpdateService> UpdateService::create(std::unique_ptr<UpdateHost> host) {
  // The constructor is private, so make_shared cannot reach it. The object must be owned by a
  // shared_ptr, or shared_from_this in the two start methods would throw.
  return std::shared_ptr<UpdateService>(new UpdateService(std::move(host)));
}

UpdateService::UpdateService(std::unique_ptr<UpdateHost> host)
    : host_(std::move(host)),
      fetcher_(make_curl_fetcher(env("SSL_CERT_FILE"),
                                 std::string("Fernstroll/") + build::kVersion)) {
  // The updater is handed references to the host, fetcher and launcher, so these must exist first
  // and outlive it. Being declared last, updater_ is also destroyed first.
  updater_ = std::make_unique<Updater>(updater_settings_from_build(), *host_, *fetcher_,
                                       launcher_, user_staging_places());
}

void UpdateService::startup_update_check() {
  if (updater_->by_package_manager()) return;
  run_async([self = shared_from_this()] { self->updater_->check_and_download_update(); });
}

void UpdateService::start_update_check_loop() {
  if (updater_->by_package_manager()) return;  // no thread that would only sleep
  std::thread([self = shared_from_this()] {
    // The inner lambdas may capture self by reference because the loop runs inside this closure,
    // which owns it.
    update_check_loop({
        [](std::uint64_t seconds) {
          std::this_thread::sleep_for(std::chrono::seconds(seconds));
          return true;
        },
        [&self] { return self->host_->read_settings(); },
        [&self] { self->updater_->check_and_download_update(); },
    });
  }).detach();
}

}  // namespace fern
