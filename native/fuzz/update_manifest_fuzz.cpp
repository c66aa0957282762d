// The update server's answer (status and body) as the check reads it.
#include <string>
#include <variant>

#include "fuzz_entry.h"
#include "update_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fern;
  // The first byte picks the status: mostly 200, sometimes 204 or another.
  long status = 200;
  if (size > 0) {
    status = data[0] % 8 == 0 ? 204 : data[0] % 8 == 1 ? 500 + data[0] : 200;
    ++data;
    --size;
  }
  const ManifestAnswer answer = read_update_manifest(status, fuzz::as_text(data, size), update_platform_name());
  if (auto* offer = std::get_if<UpdateOffer>(&answer)) {
    fuzz::require(status == 200, "only a 200 offers an update");
    fuzz::require(offer->url.starts_with("https://"), "an offer downloads over https");
    if (offer->pub_date) fuzz::require(is_rfc3339_date_time(*offer->pub_date), "a kept date is RFC 3339");
  }
  return 0;
}
