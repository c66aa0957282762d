/*
 * Checks the minisign verifier with signatures made during the run by two signing keys, mostly in
 * both the prehashed and the legacy form. Most tests sign the same data, then spoil one line of
 * the signature text or one property of the data and expect a refusal. The verifier returns the
 * reason for a refusal, so a result that tests true means rejected and nullopt means verified.
 * Public keys go through the real parser too, so its errors also show up here.
 */
#include "minisign.h"

#include <gtest/gtest.h>

#include <memory>

#include "signing_fixture.h"

namespace fern {
namespace {

using testing::SigningKey;

// The two keys are made once and shared by the tests of this suite, which only sign with them, so
// the order of the tests does not matter.
class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    key_ = std::make_unique<SigningKey>();
    other_key_ = std::make_unique<SigningKey>();
  }
  static void TearDownTestSuite() {
    key_.reset();
    other_key_.reset();
  }

  // ADD_FAILURE records the parser's message but does not stop; the std::get after it then throws
  // and ends the test.
  static MinisignPublicKey public_key(const SigningKey& k) {
    auto parsed = parse_minisign_public_key_base64(k.public_key_base64());
    if (auto* error = std::get_if<std::string>(&parsed)) ADD_FAILURE() << *error;
    return std::get<MinisignPublicKey>(parsed);
  }

  // Lines count from 0, and an index past the last one changes nothing. The text has to end in a
  // newline, because the loop moves on from one newline to the next.
  static std::string replace_line(const std::string& text, int index, const std::string& line) {
    std::string out;
    int i = 0;
    std::size_t start = 0;
    while (start < text.size()) {
      auto nl = text.find('\n', start);
      out += (i == index ? line : text.substr(start, nl - start)) + "\n";
      start = nl + 1;
      ++i;
    }
    return out;
  }

  // In a signature text, index 1 is the signature, 2 the trusted comment and 3 the global
  // signature. The line asked for must exist.
  static std::string line(const std::string& text, int index) {
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
  }

  static inline std::unique_ptr<SigningKey> key_;
  static inline std::unique_ptr<SigningKey> other_key_;
  const std::string data_ = std::string("#!/bin/sh\necho installer\n") + std::string(3000, '\x01');
};

TEST_F(Minisign, BothFormsVerify) {
  for (bool legacy : {false, true}) {
    auto sig = key_->sign(data_, legacy);
    // Makes sure the fixture really produced the form under test; otherwise one form could go
    // unchecked while both rounds pass. A line that does not decode becomes "" and fails the
    // comparison.
    EXPECT_EQ(decode_base64(line(sig, 1)).value_or("").substr(0, 2), legacy ? "Ed" : "ED") << sig;
    EXPECT_EQ(verify_minisign(data_, sig, public_key(*key_)), std::nullopt) << "legacy " << legacy;
  }
}

TEST_F(Minisign, PublicKeyAcceptsTheKeyLineAlone) {
  auto parsed = parse_minisign_public_key(line(key_->public_key_text(), 1));
  ASSERT_TRUE(std::holds_alternative<MinisignPublicKey>(parsed));
  // Verifying with the parsed key shows that its bytes were read correctly, not merely that the
  // line was accepted.
  EXPECT_EQ(verify_minisign(data_, key_->sign(data_), std::get<MinisignPublicKey>(parsed)), std::nullopt);
}

TEST_F(Minisign, TamperingFails) {
  for (bool legacy : {false, true}) {
    const auto sig = key_->sign(data_, legacy);
    const auto key = public_key(*key_);

    std::string flipped = data_;
    // The data is 25 bytes of script and 3000 of filler, so this is byte 1512, in the filler, and
    // it turns from 1 to 0.
    flipped[flipped.size() / 2] ^= 0x01;
    EXPECT_TRUE(verify_minisign(flipped, sig, key)) << "flipped data byte, legacy " << legacy;
    EXPECT_TRUE(verify_minisign(data_ + "x", sig, key)) << "appended byte";
    EXPECT_TRUE(verify_minisign(data_, sig, public_key(*other_key_))) << "another key";
    EXPECT_TRUE(verify_minisign(data_, other_key_->sign(data_, legacy), key)) << "signed by another key";

    // The trusted comment is changed but the signature of the data is still good.
    auto comment = line(sig, 2);
    EXPECT_TRUE(verify_minisign(data_, replace_line(sig, 2, comment + "x"), key)) << "trusted comment";
    EXPECT_TRUE(verify_minisign(data_, replace_line(sig, 3, line(other_key_->sign(data_, legacy), 3)), key))
        << "global signature from another signature";

    // A signature line from another key, relabelled with our key id, still fails on the key.
    auto ours = *decode_base64(line(sig, 1));
    auto theirs = *decode_base64(line(other_key_->sign(data_, legacy), 1));
    // The decoded line starts with two marker bytes and eight key id bytes. Overwriting just the
    // id gets past the id comparison, so the refusal has to come from the signature check itself.
    theirs.replace(2, 8, ours.substr(2, 8));
    EXPECT_TRUE(verify_minisign(data_, replace_line(sig, 1, testing::base64(theirs)), key))
        << "relabelled key id";

    // The algorithm marker switched between the two forms.
    ours[1] = legacy ? 'D' : 'd';
    // "Ed" becomes "ED" and the reverse, so a signature over the data would be checked against its
    // hash, or the other way round.
    EXPECT_TRUE(verify_minisign(data_, replace_line(sig, 1, testing::base64(ours)), key))
        << "algorithm switched";
  }
}

TEST_F(Minisign, MalformedSignatureFilesFail) {
  const auto sig = key_->sign(data_);
  const auto key = public_key(*key_);
  for (const std::string& bad :
       {std::string(), line(sig, 1), replace_line(sig, 1, "not base64!"),
        replace_line(sig, 1, testing::base64("EDshort")), replace_line(sig, 2, "trusted: x"),
        replace_line(sig, 0, "comment"), replace_line(sig, 3, "AAAA"), sig + "extra\n"})
    EXPECT_TRUE(verify_minisign(data_, bad, key)) << bad;
}

TEST(TrustedComment, NamesTheVersionOnlyAsAFieldOfItsOwn) {
  // Each comment is tested against 1.0.19. The values 1.0.190 and 1.0.1 would slip through a
  // prefix match in one direction or the other. Repeating the right version is fine, but a
  // conflicting field is refused whether it comes first or last.
  const std::pair<const char*, bool> cases[] = {
      {"version:1.0.19", true},
      {"timestamp:1762075800\tfile:fernstroll-1.0.19.tar.gz\tversion:1.0.19", true},
      {"version:1.0.19 hashed", true},
      {"version:1.0.19\tversion:1.0.19", true},
      {"", false},
      {"timestamp:1762075800\tfile:fernstroll-1.0.19.tar.gz", false},  // minisign's own comment
      {"version:1.0.10", false},
      {"version:1.0.190", false},
      {"version:1.0.1", false},
      {"version:", false},
      {"version: 1.0.19", false},
      {"myversion:1.0.19", false},
      {"Version:1.0.19", false},
      {"version:1.0.19\tversion:1.0.10", false},
      {"version:1.0.10 version:1.0.19", false},
  };
  for (const auto& [comment, names] : cases)
    EXPECT_EQ(trusted_comment_names_version(comment, "1.0.19"), names) << comment;
}

TEST_F(Minisign, AnInstallerVerifiesOnlyForTheVersionItsSignedCommentNames) {
  for (bool legacy : {false, true}) {
    const auto key = public_key(*key_);
    const auto sig = key_->sign(data_, legacy, "timestamp:1762075800\tversion:1.0.19");
    EXPECT_EQ(verify_minisign_for_version(data_, sig, key, "1.0.19"), std::nullopt) << "legacy " << legacy;
    // Data, signature and comment are all genuine here; only the version asked for differs from
    // the signed one.
    EXPECT_TRUE(verify_minisign_for_version(data_, sig, key, "1.0.99")) << "an old installer offered as new";
    EXPECT_TRUE(verify_minisign_for_version(data_, key_->sign(data_, legacy, "timestamp:1762075800"), key, "1.0.19"))
        << "no version named";
    // The comment rewritten to name the offered version no longer matches its signature.
    EXPECT_TRUE(verify_minisign_for_version(data_, replace_line(sig, 2, "trusted comment: version:1.0.99"), key,
                                            "1.0.99"));
    EXPECT_TRUE(verify_minisign_for_version(data_ + "x", sig, key, "1.0.19")) << "the file itself still counts";
  }
}

TEST_F(Minisign, RejectsPublicKeysThatAreNotMinisignKeys) {
  // The 42 bytes of 'E' have the length of a real key, 2 + 8 + 32, but start with "EE" instead of
  // the marker. In the last case the key line is good and only the comment line above it lacks its
  // prefix.
  for (const std::string& bad :
       {std::string(), std::string("not base64"), testing::base64("untrusted comment: x\nshort\n"),
        testing::base64("untrusted comment: x\n" + testing::base64(std::string(42, 'E')) + "\n"),
        testing::base64("x\n" + line(key_->public_key_text(), 1) + "\n")})
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_minisign_public_key_base64(bad))) << bad;
}

}  // namespace
}  // namespace fern
