/*
 * Makes real keys and signatures by running the minisign program through the shell on files in a
 * temporary folder. A SigningKey creates its pair on construction and reads the secret half from
 * the same folder at each signing, so the folder lives as long as the key. Failed commands throw,
 * which stops a test before it uses missing output.
 */
#include "signing_fixture.h"

#include <sodium.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fern::testing {
namespace {

std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Standard input comes from /dev/null so that a prompt meets end of file instead of hanging the
// test run.
void run(const std::string& command) {
  if (std::system((command + " </dev/null >/dev/null 2>&1").c_str()) != 0)
    throw std::runtime_error("command failed: " + command);
}

}  // namespace

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "fern-update-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

SigningKey::SigningKey() {
  run(std::string(FERN_MINISIGN) + " -G -W -p " + quoted(dir_.path() / "key.pub") + " -s " +
      quoted(dir_.path() / "key.sec"));
  public_text_ = read_file(dir_.path() / "key.pub");
}

std::string SigningKey::public_key_base64() const { return base64(public_text_); }

std::string SigningKey::sign(std::string_view data, bool legacy,
                             std::string_view trusted_comment) const {
  auto file = dir_.path() / "data";
  auto sig = dir_.path() / "data.sig";
  write_file(file, data);
  run(std::string(FERN_MINISIGN) + " -S" + (legacy ? " -l" : "") + " -s " +
      quoted(dir_.path() / "key.sec") + " -m " + quoted(file) + " -x " + quoted(sig) + " -t '" +
      std::string(trusted_comment) + "'");
  return read_file(sig);
}

std::string base64(std::string_view bytes) {
  // The encoded length counts a terminating NUL: 3 input bytes give 5 here, and 4 characters
  // remain after the resize.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

}  // namespace fern::testing
