/*
 * Feeds HTTP statuses and manifest bodies to read_update_manifest and checks which of its three
 * answers comes back: no update, an offer, or an error with text. Accepted manifests are checked
 * field by field through offer_of, while refused ones are rows in a table that differ in a single
 * defect or status. The date check behind pub_date is also tested directly.
 */
#include "update_manifest.h"

#include <gtest/gtest.h>

#include "signing_fixture.h"

namespace fern {
namespace {

// The doubled backslashes leave the two characters \n in this text, so it can be pasted into a
// JSON string. Parsing the JSON turns them into real line breaks, which makes the result equal to
// kSigText.
constexpr const char* kSig =
    "untrusted comment: signature from minisign secret key\\nRUQ...\\ntrusted comment: t\\nAAA=\\n";
constexpr const char* kSigText =
    "untrusted comment: signature from minisign secret key\nRUQ...\ntrusted comment: t\nAAA=\n";

// Anything other than an offer comes back as an empty UpdateOffer, so the caller's field checks
// fail without reading a missing alternative. A ManifestError also records its text as a test
// failure, which shows why the manifest was refused.
UpdateOffer offer_of(const ManifestAnswer& answer) {
  if (auto* error = std::get_if<ManifestError>(&answer)) ADD_FAILURE() << error->text;
  auto* offer = std::get_if<UpdateOffer>(&answer);
  return offer ? *offer : UpdateOffer{};
}

TEST(UpdateManifest, PlatformNameNamesLinuxAndTheArchitecture) {
#if defined(__x86_64__)
  EXPECT_EQ(update_platform_name(), "linux-x86_64");
#else
  EXPECT_TRUE(update_platform_name().starts_with("linux-"));
#endif
}

TEST(UpdateManifest, StatusNoContentMeansNoUpdate) {
  EXPECT_TRUE(std::holds_alternative<NoUpdate>(read_update_manifest(204, "", "linux-x86_64")));
}

TEST(UpdateManifest, TakesThisPlatformsEntry) {
  // The other platform's entry comes first with different values, so taking the first entry
  // instead of the named one would fail the checks below.
  std::string body = std::string(R"({"version":"1.0.19","notes":"Fixes","pub_date":"2026-11-02T09:30:00Z",
    "platforms":{"windows-x86_64":{"url":"https://u/w.exe","signature":"x"},
                 "linux-x86_64":{"url":"https://u/l.tar.gz","signature":")") + kSig + R"("}}})";
  const auto offer = offer_of(read_update_manifest(200, body, "linux-x86_64"));
  EXPECT_EQ(offer.version, "1.0.19");
  EXPECT_EQ(offer.url, "https://u/l.tar.gz");
  EXPECT_EQ(offer.signature, kSigText);
  EXPECT_EQ(offer.notes, "Fixes");
  EXPECT_EQ(offer.pub_date, "2026-11-02T09:30:00Z");
}

// Also covers a success status other than 200, a null notes field, which reads as empty text, and
// an absent pub_date, which stays unset.
TEST(UpdateManifest, TakesTopLevelUrlAndSignatureWithSignatureInBase64) {
  std::string body = R"({"version":"2.0.0-rc.1","url":"https://u/i","signature":")" +
                     testing::base64(kSigText) + R"(","notes":null})";
  const auto offer = offer_of(read_update_manifest(201, body, "linux-x86_64"));
  EXPECT_EQ(offer.version, "2.0.0-rc.1");
  EXPECT_EQ(offer.url, "https://u/i");
  EXPECT_EQ(offer.signature, kSigText);
  EXPECT_EQ(offer.notes, "");
  EXPECT_FALSE(offer.pub_date);
}

TEST(UpdateManifest, RejectsAnswersThatAreNotAValidManifest) {
  // Holds the signature with its JSON quotes included, so rows can append it directly after a key
  // and a colon.
  const std::string sig = std::string("\"") + kSig + "\"";
  struct Case {
    const char* why;
    long status;
    std::string body;
  } cases[] = {
      {"server error", 500, R"({"version":"1.0.19","url":"https://u/i","signature":)" + sig + "}"},
      {"not found", 404, ""},
      {"redirect left unfollowed", 302, ""},
      {"not JSON", 200, "<html>"},
      {"empty body", 200, ""},
      {"JSON but not an object", 200, R"(["1.0.19"])"},
      {"no version", 200, R"({"url":"https://u/i","signature":)" + sig + "}"},
      {"version not text", 200, R"({"version":1.019,"url":"https://u/i","signature":)" + sig + "}"},
      {"version not semantic", 200, R"({"version":"1.0","url":"https://u/i","signature":)" + sig + "}"},
      {"no url", 200, R"({"version":"1.0.19","signature":)" + sig + "}"},
      {"no signature", 200, R"({"version":"1.0.19","url":"https://u/i"})"},
      {"url not https", 200, R"({"version":"1.0.19","url":"http://u/i","signature":)" + sig + "}"},
      {"signature neither text nor base64 of it", 200,
       R"({"version":"1.0.19","url":"https://u/i","signature":"bm9wZQ=="})"},
      {"notes not text", 200, R"({"version":"1.0.19","notes":5,"url":"https://u/i","signature":)" + sig + "}"},
      {"pub_date not RFC 3339", 200,
       R"({"version":"1.0.19","pub_date":"2 Nov 2026","url":"https://u/i","signature":)" + sig + "}"},
      {"platform missing", 200,
       R"({"version":"1.0.19","platforms":{"windows-x86_64":{"url":"https://u/i","signature":)" + sig + "}}}"},
      {"platforms present but entry lacks url, top level not used", 200,
       R"({"version":"1.0.19","url":"https://u/i","signature":)" + sig +
           R"(,"platforms":{"linux-x86_64":{"signature":)" + sig + "}}}"},
      {"platforms not an object", 200,
       R"({"version":"1.0.19","platforms":[],"url":"https://u/i","signature":)" + sig + "}"},
  };
  // The platform passed here is the one the rows are built around: an entry for Windows alone
  // counts as missing, and a present but incomplete Linux entry must not fall back to the
  // top-level fields.
  for (const auto& c : cases) {
    auto answer = read_update_manifest(c.status, c.body, "linux-x86_64");
    EXPECT_TRUE(std::holds_alternative<ManifestError>(answer)) << c.why;
  }
}

TEST(UpdateManifest, ErrorStatusIsNamed) {
  auto answer = read_update_manifest(503, "", "linux-x86_64");
  ASSERT_TRUE(std::holds_alternative<ManifestError>(answer));
  EXPECT_NE(std::get<ManifestError>(answer).text.find("503"), std::string::npos);
}

TEST(UpdateManifest, Rfc3339DateTimes) {
  // Accepted forms include lower-case separators, a space in place of T, a leap second written as
  // 60, and 29 February in 2024, a leap year.
  for (const char* ok : {"2026-11-02T09:30:00Z", "2026-11-02t09:30:00z", "2026-11-02 09:30:00Z",
                         "2024-02-29T23:59:60+14:00", "2026-01-31T00:00:00.123456-05:30"})
    EXPECT_TRUE(is_rfc3339_date_time(ok)) << ok;
  // 1900 divides by 4 but is a century not divisible by 400, so it has no 29 February. Seconds and
  // an offset are required, and a numeric offset needs its colon.
  for (const char* bad : {"2026-11-02", "2026-11-02T09:30Z", "2026-13-02T09:30:00Z",
                          "2026-02-29T09:30:00Z", "1900-02-29T00:00:00Z", "2026-11-02T24:00:00Z",
                          "2026-11-02T09:30:00", "2026-11-02T09:30:00.Z", "2026-11-02T09:30:00+0100",
                          "2026-11-02T09:30:00Z ", "26-11-02T09:30:00Z"})
    EXPECT_FALSE(is_rfc3339_date_time(bad)) << bad;
}

}  // namespace
}  // namespace fern
