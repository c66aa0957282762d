/*
 * Turns version text into a SemVer and ranks two of them. The parser cuts the build part off at
 * the first plus sign, then the pre-release at the first hyphen, and requires exactly three
 * numbers in what is left. Bad text ends in nullopt at whichever step meets it. The comparison
 * relies on what the parser ensures: numeric identifiers have no leading zeros, and only a release
 * has an empty pre-release list.
 */
#include "semver.h"

#include <algorithm>
#include <charconv>

namespace fern {
namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool valid_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

std::optional<std::uint64_t> numeric_part(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;  // overflow
  return value;
}

// Empty parts are kept, so "1..2" gives "1", "" and "2", and the callers' checks then refuse the
// empty one. The parts are views into the caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  // The build part goes first because it may hold hyphens itself: "1.0.0+a-b" has no pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto id : split(text.substr(plus + 1), '.'))
      if (!valid_identifier(id)) return std::nullopt;
    text = text.substr(0, plus);
  }
  std::string_view pre;
  // Tells "1.0.0-", refused for its empty identifier, from "1.0.0", a release.
  bool has_pre = false;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    has_pre = true;
    text = text.substr(0, dash);
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = numeric_part(core[0]), minor = numeric_part(core[1]), patch = numeric_part(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  SemVer v{*major, *minor, *patch, {}};
  if (has_pre) {
    for (auto id : split(pre, '.')) {
      if (!valid_identifier(id)) return std::nullopt;
      if (all_digits(id) && id.size() > 1 && id.front() == '0') return std::nullopt;
      v.pre_release.emplace_back(id);
    }
  }
  return v;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  bool a_release = a.pre_release.empty(), b_release = b.pre_release.empty();
  if (a_release || b_release) {
    if (a_release == b_release) return std::strong_ordering::equal;
    return a_release ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  auto n = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto& x = a.pre_release[i];
    const auto& y = b.pre_release[i];
    bool xn = all_digits(x), yn = all_digits(y);
    // Compared as digits, never converted, so no length overflows: "9" is below "10" by size
    // alone.
    if (xn && yn) {
      // Identifiers have no leading zeros, so the longer number is the larger one.
      if (auto c = x.size() <=> y.size(); c != 0) return c;
      if (auto c = x.compare(y) <=> 0; c != 0) return c;
    } else if (xn != yn) {
      return xn ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = x.compare(y) <=> 0; c != 0) {
      return c;
    }
  }
  // All shared identifiers are equal here, so the longer list ranks higher: "alpha" is below
  // "alpha.1".
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace fern
