/*
 * Turns the update server's raw answer into one of three results: nothing new, an offer, or an
 * error text. read_update_manifest goes through the status, the JSON shape, the version, the
 * optional fields and last the url and signature, and returns at the first one that does not hold.
 * Nothing here touches the network or keeps state between calls. Comparing the offered version
 * with the running one and verifying the signature against the download are left to the caller.
 */
#include "update_manifest.h"

#include "minisign.h"

namespace fern {
namespace {

using Json = nlohmann::json;

// Reads exactly n ASCII digits from position at. On false, value may be untouched or hold a
// partial number, so callers must not use it. In "2026-11-02", position 5 with n = 2 gives 11.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& value) {
  if (at + n > s.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

// month must already be 1 to 12, because it indexes the table. 2000 and 2024 are leap years; 1900
// is not, being divisible by 100 but not by 400.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The server may send the signature file's text as it is or, like the public key, in base64.
std::optional<std::string> signature_text(const std::string& field) {
  if (field.starts_with("untrusted comment:")) return field;
  auto decoded = decode_base64(field);
  // The decoded text has to open the same way as the plain form, so base64 of anything else is
  // refused before an offer is built.
  if (!decoded || !decoded->starts_with("untrusted comment:")) return std::nullopt;
  return decoded;
}

// A key set to null counts as absent: "notes": null is accepted, while "version": null is reported
// as a missing version. The pointer refers into object and must not outlive it.
const Json* member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

}  // namespace

std::string_view update_platform_name() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#elif defined(__riscv) && __riscv_xlen == 64
  return "linux-riscv64";
#else
#error "no update platform name for this architecture"
#endif
}

bool is_rfc3339_date_time(std::string_view s) {
  int year, month, day, hour, minute, second;
  // The shortest valid text, "2026-11-02T09:30:00Z", has 20 characters. Once the length test has
  // passed, indexes up to 19 are in range, which the separators here and the first look at s[at]
  // below rely on.
  if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, month) ||
      s[7] != '-' || !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') ||
      !digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' ||
      !digits(s, 17, 2, second))
    return false;
  // The month is tested before days_in_month is called with it. Second 60 is allowed for leap
  // seconds.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
      minute > 59 || second > 60)
    return false;
  std::size_t at = 19;
  if (s[at] == '.') {
    std::size_t start = ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    if (at == start) return false;
  }
  if (at >= s.size()) return false;
  if (s[at] == 'Z' || s[at] == 'z') return at + 1 == s.size();
  int off_hour, off_minute;
  // A numeric offset such as "+01:00" takes exactly six characters and must end the text.
  return (s[at] == '+' || s[at] == '-') && at + 6 == s.size() && digits(s, at + 1, 2, off_hour) &&
         s[at + 3] == ':' && digits(s, at + 4, 2, off_minute) && off_hour <= 23 && off_minute <= 59;
}

ManifestAnswer read_update_manifest(long status, std::string_view body, std::string_view platform) {
  if (status == 204) return NoUpdate{};
  if (status < 200 || status > 299)
    return ManifestError{"update server answered status " + std::to_string(status)};

  // With exceptions off, a malformed body becomes a discarded value, which the next test turns
  // into an ordinary error.
  Json doc = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object())
    return ManifestError{"update manifest is not a JSON object"};

  const Json* version = member(doc, "version");
  if (!version || !version->is_string()) return ManifestError{"update manifest has no version"};
  UpdateOffer offer;
  offer.version = version->get<std::string>();
  auto parsed = parse_semver(offer.version);
  if (!parsed) return ManifestError{"update version is not a semantic version"};
  offer.parsed_version = std::move(*parsed);

  if (const Json* notes = member(doc, "notes")) {
    if (!notes->is_string()) return ManifestError{"update notes are not text"};
    offer.notes = notes->get<std::string>();
  }
  if (const Json* date = member(doc, "pub_date")) {
    if (!date->is_string() || !is_rfc3339_date_time(date->get_ref<const std::string&>()))
      return ManifestError{"update pub_date is not an RFC 3339 date and time"};
    offer.pub_date = date->get<std::string>();
  }

  // Without platforms, url and signature are read from the top level. Once platforms is there,
  // only this platform's entry counts, with no falling back to the top level.
  const Json* source = &doc;
  if (const Json* platforms = member(doc, "platforms")) {
    if (!platforms->is_object()) return ManifestError{"update platforms is not an object"};
    auto it = platforms->find(std::string(platform));
    if (it == platforms->end() || !it->is_object())
      return ManifestError{"update manifest has no entry for " + std::string(platform)};
    source = &*it;
  }
  const Json* url = member(*source, "url");
  const Json* signature = member(*source, "signature");
  if (!url || !url->is_string() || !signature || !signature->is_string())
    return ManifestError{"update manifest has no url and signature"};
  offer.url = url->get<std::string>();
  if (!offer.url.starts_with("https://")) return ManifestError{"update url is not https"};
  auto sig = signature_text(signature->get<std::string>());
  if (!sig) return ManifestError{"update signature is not a minisign signature"};
  offer.signature = std::move(*sig);
  return offer;
}

}  // namespace fern
