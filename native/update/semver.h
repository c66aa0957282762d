#pragma once
// Semantic versions (major.minor.patch, optional pre-release and build parts) and their order.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fern {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
  // Build metadata is accepted when parsing but plays no part in the order, so it is not kept.
};

// nullopt when the text is not a semantic version (leading zeros, empty parts, stray characters...).
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence order: numbers first; a release ranks above any of its pre-releases; pre-release
// identifiers compare numerically when both are numbers, numbers below words, words by ASCII.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

}  // namespace fern
