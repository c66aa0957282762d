#pragma once
// Key pairs and signatures made by the real minisign tool, so the verifier is checked against
// what the release signing produces rather than against itself.

#include <filesystem>
#include <string>
#include <string_view>

namespace fern::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

class SigningKey {
 public:
  SigningKey();  // minisign -G -W: a key pair without a password

  const std::string& public_key_text() const { return public_text_; }
  std::string public_key_base64() const;
  // The signature file's text for data: prehashed ("ED") by default, legacy ("Ed") with -l.
  std::string sign(std::string_view data, bool legacy = false,
                   std::string_view trusted_comment = "fixture") const;

 private:
  TempDir dir_;
  std::string public_text_;
};

std::string base64(std::string_view bytes);

}  // namespace fern::testing
