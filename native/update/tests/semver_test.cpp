/*
 * Parses version texts with parse_semver and feeds the results to compare_semver, checking strict
 * order between neighbours, equality despite build metadata, and that malformed text yields no
 * version.
 */
#include "semver.h"

#include <gtest/gtest.h>

namespace fern {
namespace {

TEST(SemVer, OrdersVersionsByPrecedence) {
  // Each version ranks strictly below the next.
  const char* ascending[] = {
      "0.9.99",       "1.0.0-alpha",   "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
      "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",    "1.0.0",            "1.0.9",
      "1.0.10",       "1.0.18",        "1.0.19-rc.1",   "1.0.19",           "1.0.20",
      "1.2.0",        "1.10.0",        "2.0.0",         "18446744073709551615.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto lower = parse_semver(ascending[i]);
    auto higher = parse_semver(ascending[i + 1]);
    ASSERT_TRUE(lower && higher) << ascending[i] << " / " << ascending[i + 1];
    // Numeric parts must compare as numbers: 1.0.0-beta.2 ranks below 1.0.0-beta.11, where a text
    // comparison would put 11 first. The swapped call below checks that the reverse comparison
    // agrees.
    EXPECT_EQ(compare_semver(*lower, *higher), std::strong_ordering::less)
        << ascending[i] << " < " << ascending[i + 1];
    EXPECT_EQ(compare_semver(*higher, *lower), std::strong_ordering::greater);
  }
}

TEST(SemVer, BuildMetadataDoesNotChangeOrder) {
  auto a = parse_semver("1.0.19+build.5");
  auto b = parse_semver("1.0.19");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(compare_semver(*a, *b), std::strong_ordering::equal);
}

// The last entry is one above the largest 64-bit unsigned value, which the ordering test accepts
// as a major version, so overflow has to be refused, not wrapped.
TEST(SemVer, RejectsWhatIsNotASemanticVersion) {
  for (const char* text : {"", "1", "1.0", "1.0.18.0", "v1.0.18", "01.0.0", "1.00.0", "1.0.-1",
                           "1.0.x", "1.0.0-", "1.0.0-01", "1.0.0-a..b", "1.0.0+", "1.0.0-a_b",
                           " 1.0.0", "1.0.0 ", "18446744073709551616.0.0"})
    EXPECT_FALSE(parse_semver(text)) << '"' << text << '"';
}

}  // namespace
}  // namespace fern
