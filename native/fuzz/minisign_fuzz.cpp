// Minisign public keys and signature files as the update check reads them.
#include <string>
#include <variant>

#include "fuzz_entry.h"
#include "minisign.h"

namespace {

// The key that signed the seed corpus (a throwaway made for it).
const fern::MinisignPublicKey& fixed_key() {
  static const fern::MinisignPublicKey key = [] {
    auto parsed = fern::parse_minisign_public_key("RWSMyFlI2AO49itdVvkoLG1IjMhfB60Gp1XE4Zdob9EtRHDU/j1FsFKd");
    return std::holds_alternative<fern::MinisignPublicKey>(parsed) ? std::get<fern::MinisignPublicKey>(parsed)
                                                                    : fern::MinisignPublicKey{};
  }();
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fern;
  const std::string_view text = fuzz::as_text(data, size);
  // Everything up to the first NUL is the signature file, the rest the signed data.
  const size_t nul = text.find('\0');
  const std::string_view signature = text.substr(0, nul);
  const std::string_view signed_data = nul == std::string_view::npos ? std::string_view{} : text.substr(nul + 1);

  (void)parse_minisign_public_key(signature);
  (void)parse_minisign_public_key_base64(signature);
  if (auto bytes = decode_base64(signature)) fuzz::require(bytes->size() <= signature.size(), "base64 shrinks");
  (void)verify_minisign(signed_data, signature, fixed_key());
  (void)verify_minisign_for_version(signed_data, signature, fixed_key(), "1.0.19");
  return 0;
}
