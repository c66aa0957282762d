#pragma once
// Verification of minisign signatures (Ed25519 through libsodium), both the prehashed "ED" form
// (BLAKE2b-512 of the data is signed) and the legacy "Ed" form (the data itself is signed).

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace fern {

struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// Standard base64 (with padding); nullopt when the text is not exactly that.
std::optional<std::string> decode_base64(std::string_view text);

// A minisign public key: the two-line file text (comment line, key line) or the key line alone.
std::variant<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text);

// The same, from the base64 of the two-line text (the form the build setting carries).
std::variant<MinisignPublicKey, std::string> parse_minisign_public_key_base64(std::string_view b64);

// Checks a minisign signature file's text (untrusted comment, signature, trusted comment, global
// signature) over data. nullopt when it verifies, else why not.
std::optional<std::string> verify_minisign(std::string_view data, std::string_view signature_text,
                                           const MinisignPublicKey& key);

// Whether a trusted comment names exactly this version: a field "version:<version>" among its fields
// (separated by tabs or spaces), and no version field of another value.
bool trusted_comment_names_version(std::string_view comment, std::string_view version);

// verify_minisign for an installer offered as `version`: the signature covers the file alone, so only
// its trusted comment, signed with it, binds it to a version. A comment that names no version, or
// another one, fails as a signature that does not verify.
std::optional<std::string> verify_minisign_for_version(std::string_view data, std::string_view signature_text,
                                                       const MinisignPublicKey& key, std::string_view version);

}  // namespace fern
