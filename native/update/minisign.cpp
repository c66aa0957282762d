/*
 * Parses minisign public keys and checks detached signatures with libsodium. Checks answer with an
 * empty optional on success and a reason on failure, so a returned value means refusal.
 * verify_minisign goes from layout to key id, then to the signature over the data, and last to the
 * one over the trusted comment. Only after all of that does verify_minisign_for_version read the
 * comment to tie the data to a version.
 */
#include "minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace fern {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// sodium_init answers 0 the first time and 1 when already done, so only a negative result is a
// failure. The static runs it once, even with several threads, and keeps the answer.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The views point into text, which must outlive them. A final newline adds no empty line, but a
// blank line in between counts: "a\nb\n" gives two lines, "a\n\nb" three.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  if (!sodium_ready()) return std::nullopt;
  // Four characters carry three bytes, and the extra 3 leave room for an incomplete last group: 56
  // characters need 42 bytes and get 45.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  // Decoding can succeed on a valid beginning alone, so end must also have reached the end of the
  // text; a trailing space or newline is refused.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

std::variant<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text) {
  auto lines = lines_of(text);
  std::string_view key_line;
  if (lines.size() == 1) {
    key_line = lines[0];
  } else if (lines.size() == 2 && lines[0].starts_with(kUntrustedPrefix)) {
    key_line = lines[1];
  } else {
    return std::string("public key is not a minisign public key");
  }
  auto raw = decode_base64(key_line);
  // Two bytes of algorithm, eight of key id, then the 32-byte Ed25519 key, hence the offsets 2 and
  // 10 below.
  if (!raw || raw->size() != 2 + 8 + 32) return std::string("public key line is not valid");
  if (raw->compare(0, 2, "Ed") != 0) return std::string("public key algorithm is not Ed25519");
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

// Takes the whole key text wrapped in base64 once more, so the key line inside is decoded a second
// time.
std::variant<MinisignPublicKey, std::string> parse_minisign_public_key_base64(std::string_view b64) {
  auto text = decode_base64(b64);
  if (!text) return std::string("public key is not base64");
  return parse_minisign_public_key(*text);
}

std::optional<std::string> verify_minisign(std::string_view data, std::string_view signature_text,
                                           const MinisignPublicKey& key) {
  if (!sodium_ready()) return "signature library unavailable";
  auto lines = lines_of(signature_text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix))
    return "signature is not a minisign signature";

  auto sig = decode_base64(lines[1]);
  if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES) return "signature line is not valid";
  std::string_view algorithm(sig->data(), 2);
  // The id only tells which key was used and gives a clearer message; the proof is the signature
  // check below.
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0)
    return "signature was made with another key";

  const auto* signature = bytes(*sig) + 10;
  int verified = -1;
  // The two names differ only in case: "ED" signs the 64-byte BLAKE2b digest of the data, "Ed" the
  // data itself.
  if (algorithm == "ED") {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, bytes(data), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(signature, digest, sizeof digest, key.key.data());
  } else if (algorithm == "Ed") {
    verified = crypto_sign_verify_detached(signature, bytes(data), data.size(), key.key.data());
  } else {
    return "signature algorithm is not supported";
  }
  if (verified != 0) return "signature does not match the data";

  // The trusted comment is covered by a second signature over the first one and the comment.
  auto trusted = lines[2].substr(kTrustedPrefix.size());
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return "trusted comment signature is not valid";
  // The signed bytes are the bare 64-byte signature, without algorithm and key id, followed by the
  // comment without its prefix. For "trusted comment: version:1.2" that is 64 + 11 bytes.
  std::string signed_part(reinterpret_cast<const char*>(signature), crypto_sign_BYTES);
  signed_part.append(trusted);
  if (crypto_sign_verify_detached(bytes(*global), bytes(signed_part), signed_part.size(),
                                  key.key.data()) != 0)
    return "trusted comment does not match its signature";
  return std::nullopt;
}

// Fields are split at single tabs or spaces and compared whole: for version 1.2, "version:1.2.0"
// does not match. One differing version field refuses the comment even after a match, and a
// comment with no such field is refused too.
bool trusted_comment_names_version(std::string_view comment, std::string_view version) {
  constexpr std::string_view kField = "version:";
  bool named = false;
  while (!comment.empty()) {
    const size_t end = comment.find_first_of("\t ");
    const std::string_view field = comment.substr(0, end);
    if (field.starts_with(kField)) {
      if (field.substr(kField.size()) != version) return false;
      named = true;
    }
    if (end == std::string_view::npos) break;
    comment.remove_prefix(end + 1);
  }
  return named;
}

std::optional<std::string> verify_minisign_for_version(std::string_view data, std::string_view signature_text,
                                                       const MinisignPublicKey& key, std::string_view version) {
  // Must come first, since the comment proves nothing until its signature has been checked.
  // Without the version test after it, a properly signed file of another release would pass for
  // this one.
  if (auto error = verify_minisign(data, signature_text, key)) return error;
  // verify_minisign has checked the layout: the third line is the trusted comment.
  const std::string_view comment = lines_of(signature_text)[2].substr(kTrustedPrefix.size());
  if (!trusted_comment_names_version(comment, version))
    return "the signed comment does not name version " + std::string(version);
  return std::nullopt;
}

}  // namespace fern
