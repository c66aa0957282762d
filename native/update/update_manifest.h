#pragma once
// The update server's answer to a check: status 204 (nothing new) or a JSON update manifest.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "semver.h"

namespace fern {

struct UpdateOffer {
  std::string version;  // the text as the server wrote it
  SemVer parsed_version;
  std::string url;        // where the installer is downloaded from (https)
  std::string signature;  // the minisign signature file's text
  std::string notes;
  std::optional<std::string> pub_date;
};

struct NoUpdate {};
struct ManifestError {
  std::string text;
};
using ManifestAnswer = std::variant<NoUpdate, UpdateOffer, ManifestError>;

// The platform name this build looks up under `platforms`, such as "linux-x86_64".
std::string_view update_platform_name();

// Reads the server's answer (HTTP status and body) for the given platform. An offer is returned
// whatever its version; whether it is newer than the running one is the caller's question.
ManifestAnswer read_update_manifest(long status, std::string_view body, std::string_view platform);

// RFC 3339 date and time, such as "2026-11-02T09:30:00Z" or "2026-11-02T09:30:00.5+01:00".
bool is_rfc3339_date_time(std::string_view text);

}  // namespace fern
