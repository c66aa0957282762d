// JSON as every file and answer of the program has it: the value type, the rules a text must keep,
// the writers, and the check of a page's own text in one fast pass.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace fern {

// Objects are std::map, so keys always come out in ascending byte order.
using Json = nlohmann::json;

// The deepest nesting of arrays and objects a stored value may have.
inline constexpr size_t kMaxDepth = 127;
// Standard JSON only: no byte-order mark, nothing after the value, nesting of at most `max_depth`
// levels (a page's call reads deeper by the levels its own wrapper adds).
std::optional<Json> json_parse(std::string_view text, size_t max_depth = kMaxDepth);
// Whether json_parse would take text, without building the value.
bool json_valid(std::string_view text);
std::string json_write_compact(const Json& value);
std::string json_write_pretty(const Json& value);

// For text that json_valid takes: no white space outside strings, every object's keys in strictly
// ascending byte order, and no escapes in strings but those JSON requires.
bool json_written_compact(std::string_view text);

// What one pass of a fast validating parser (simdjson) tells of a text on its own. It never calls
// valid what json_valid refuses, nor written what json_written_compact refuses.
enum class FastForm {
  Unsure,   // refused, or a detail its value does not keep: json_valid decides
  Written,  // valid, and exactly what json_write_compact writes for its value (numbers as they stand)
  Other,    // valid, and written otherwise: white space, keys out of order, other escapes
};
FastForm json_fast_form(std::string_view text);

// A value's JSON text that json_parse takes (see json_check).
struct CheckedJson {
  std::string_view text;
  // The value, parsed, unless the text is already written as json_written_compact says, in which
  // case it is written as it stands.
  std::optional<Json> value;
};
// The text as a CheckedJson, or nullopt when json_parse would not take it. The usual text is
// told in the one pass of json_fast_form; what it is unsure of (a fraction or an exponent, a
// control character in a string, anything it refuses) goes to json_valid and json_written_compact.
std::optional<CheckedJson> json_check(std::string_view text);

}  // namespace fern
