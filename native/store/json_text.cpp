// JSON as every file and answer of the program has it: checked, parsed and written.
#include "store/json_text.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include <simdjson.h>

namespace fern {

namespace {

// Deepest nesting of arrays and objects, counted outside strings.
size_t nesting_depth(std::string_view text) {
  size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

namespace {

// The library skips a byte-order mark and has no depth limit; both are invalid here.
bool outside_the_library(std::string_view text, size_t max_depth = kMaxDepth) {
  return text.starts_with("\xEF\xBB\xBF") || nesting_depth(text) > max_depth;
}

}  // namespace

bool json_valid(std::string_view text) {
  return !outside_the_library(text) && Json::accept(text.begin(), text.end(), /*ignore_comments=*/false);
}

std::optional<Json> json_parse(std::string_view text, size_t max_depth) {
  if (outside_the_library(text, max_depth)) return std::nullopt;
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false,
                           /*ignore_comments=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string json_write_compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string json_write_pretty(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

namespace {

// A key's bytes: the text between its quotes, decoded only when it holds an escape.
struct Key {
  std::string_view raw;
  std::string decoded;
  bool escaped = false;
  std::string_view bytes() const { return escaped ? std::string_view(decoded) : raw; }
};

// One open object or array of the text being checked.
struct Level {
  bool object = false;
  bool key_next = false;
  bool has_key = false;
  Key last;
};

}  // namespace

bool json_written_compact(std::string_view text) {
  std::vector<Level> open;
  open.reserve(16);
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    switch (c) {
      case ' ': case '\t': case '\n': case '\r':
        return false;
      case '{': open.push_back(Level{true, true, false, {}}); break;
      case '[': open.push_back(Level{}); break;
      case '}': case ']':
        if (!open.empty()) open.pop_back();
        break;
      case ',':
        if (!open.empty() && open.back().object) open.back().key_next = true;
        break;
      case '"': {
        const size_t start = i + 1;
        bool escaped = false;
        for (++i; i < n && text[i] != '"'; ++i) {
          if (text[i] != '\\') continue;
          escaped = true;
          const char e = i + 1 < n ? text[i + 1] : '\0';
          if (e == 'u') {
            // Only control characters go as \u escapes, in lower-case hex, as the writer does.
            const std::string_view hex = text.substr(i + 2, 4);
            if (hex.size() != 4 || hex[0] != '0' || hex[1] != '0' || (hex[2] != '0' && hex[2] != '1') ||
                !((hex[3] >= '0' && hex[3] <= '9') || (hex[3] >= 'a' && hex[3] <= 'f')))
              return false;
            // These five have short forms.
            if (hex[2] == '0' && (hex[3] == '8' || hex[3] == '9' || hex[3] == 'a' || hex[3] == 'c' || hex[3] == 'd'))
              return false;
            i += 5;
          } else if (e == '"' || e == '\\' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
            i += 1;
          } else {
            return false;  // \/ or anything the writer never escapes
          }
        }
        if (open.empty() || !open.back().object || !open.back().key_next) break;
        Level& level = open.back();
        Key key{text.substr(start, i - start), {}, escaped};
        if (escaped) {
          auto value = json_parse(text.substr(start - 1, i - start + 2));
          if (!value || !value->is_string()) return false;
          key.decoded = value->get<std::string>();
        }
        // Strictly ascending: a repeated key is left to the tree, where the last one wins.
        if (level.has_key && !(level.last.bytes() < key.bytes())) return false;
        level.last = std::move(key);
        level.has_key = true;
        level.key_next = false;
        break;
      }
      default:
        break;
    }
  }
  return true;
}

namespace {

// Extra bytes json_write_compact spends on a byte of a string: 1 for the short escapes, kLong for
// the control characters it writes as \u00XX (a page may write those hex digits in capitals, which
// a length cannot tell).
constexpr int8_t kLong = -1;
constexpr std::array<int8_t, 256> kEscapeCost = [] {
  std::array<int8_t, 256> cost{};
  for (int c = 0; c < 0x20; ++c) cost[c] = kLong;
  for (unsigned char c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'}) cost[c] = 1;
  return cost;
}();

size_t decimal_digits(uint64_t v) {
  size_t n = 1;
  for (; v >= 10; v /= 10) ++n;
  return n;
}

// Over a value simdjson has checked, the length of json_write_compact's text for it, and whether
// every object's keys are strictly ascending. simdjson refuses leading zeros, so an integer's text
// is never shorter than its decimal digits, nor a string's than the writer's form, which is the only
// one of its length: a text of exactly this length is the writer's own, white space and all.
struct WrittenLength {
  bool has_escapes;  // without a backslash in the text, no string can hold anything escaped
  size_t length = 0;
  bool ascending = true;

  bool string(std::string_view s) {
    length += s.size() + 2;
    if (!has_escapes) return true;
    for (unsigned char c : s) {
      const int8_t cost = kEscapeCost[c];
      if (cost == kLong) return false;
      length += static_cast<size_t>(cost);
    }
    return true;
  }

  // False when the length cannot be known from the value, or it is nested deeper than json_parse
  // reads; `depth` counts the arrays and objects around it.
  bool value(simdjson::dom::element e, size_t depth = 0) {
    using T = simdjson::dom::element_type;
    const T type = e.type();
    if ((type == T::OBJECT || type == T::ARRAY) && depth == kMaxDepth) return false;
    switch (type) {
      case T::OBJECT: {
        const simdjson::dom::object object = e.get_object().value_unsafe();
        size_t members = 0;
        std::string_view last;
        for (const simdjson::dom::key_value_pair member : object) {
          // Equal keys too: the tree keeps the last of them.
          if (members++ > 0 && !(last < member.key)) ascending = false;
          last = member.key;
          if (!string(member.key) || !value(member.value, depth + 1)) return false;
        }
        length += 2 + members + (members > 0 ? members - 1 : 0);  // braces, colons, commas
        return true;
      }
      case T::ARRAY: {
        const simdjson::dom::array array = e.get_array().value_unsafe();
        size_t elements = 0;
        for (const simdjson::dom::element element : array) {
          ++elements;
          if (!value(element, depth + 1)) return false;
        }
        length += 2 + (elements > 0 ? elements - 1 : 0);
        return true;
      }
      case T::STRING: return string(e.get_string().value_unsafe());
      case T::INT64: {
        const int64_t v = e.get_int64().value_unsafe();
        length += v < 0 ? 1 + decimal_digits(0 - static_cast<uint64_t>(v)) : decimal_digits(static_cast<uint64_t>(v));
        return true;
      }
      case T::UINT64: length += decimal_digits(e.get_uint64().value_unsafe()); return true;
      case T::DOUBLE: return false;  // its text is not kept
      case T::BOOL: length += e.get_bool().value_unsafe() ? 4 : 5; return true;
      case T::NULL_VALUE: length += 4; return true;
    }
    return false;
  }
};

// Whether a text's first byte can open a JSON text at all. Later simdjson releases skip a leading
// byte-order mark that earlier ones refuse, so what it reads past is not taken on its word.
bool opens_json(std::string_view text) {
  if (text.empty()) return false;
  switch (text.front()) {
    case ' ': case '\t': case '\n': case '\r':
    case '{': case '[': case '"': case '-': case 't': case 'f': case 'n':
      return true;
    default: return text.front() >= '0' && text.front() <= '9';
  }
}

}  // namespace

FastForm json_fast_form(std::string_view text) {
  if (!opens_json(text)) return FastForm::Unsure;
  // A parser of its own for each text: one kept between saves would hold several times the
  // document's size all day, and a fresh one costs no more.
  simdjson::dom::parser parser;
  // simdjson counts a scalar inside the innermost container as a level of its own, so it is let
  // read one level more than json_parse; the walk refuses a container deeper than json_parse reads.
  if (parser.allocate(text.size(), kMaxDepth + 1) != simdjson::SUCCESS) return FastForm::Unsure;
  simdjson::dom::element root;
  if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) return FastForm::Unsure;
  WrittenLength written{std::memchr(text.data(), '\\', text.size()) != nullptr};
  if (!written.value(root)) return FastForm::Unsure;
  return written.ascending && written.length == text.size() ? FastForm::Written : FastForm::Other;
}

std::optional<CheckedJson> json_check(std::string_view text) {
  switch (json_fast_form(text)) {
    case FastForm::Written: return CheckedJson{text, std::nullopt};
    case FastForm::Other: {
      // Parsed for its writing anyway; json_parse stays the judge of what is JSON.
      auto value = json_parse(text);
      if (!value) return std::nullopt;
      return CheckedJson{text, std::move(value)};
    }
    case FastForm::Unsure: break;
  }
  if (!json_valid(text)) return std::nullopt;
  if (json_written_compact(text)) return CheckedJson{text, std::nullopt};
  return CheckedJson{text, json_parse(text)};
}

}  // namespace fern
