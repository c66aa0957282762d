// The data folder, the JSON conventions every file and answer share, and the atomic file store.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

namespace fern {

// Objects are std::map, so keys always come out in ascending byte order.
using Json = nlohmann::json;

inline constexpr std::string_view kIdentifier = "com.fernstroll.app";

// $XDG_DATA_HOME (else ~/.local/share) joined with the identifier, resolved anew at every call.
std::optional<std::filesystem::path> app_data_dir();
// app_data_dir() joined with "config.json".
std::optional<std::filesystem::path> data_file_path();

// Writes a temporary sibling of its own ("usage.json" writes "usage.<6 letters or digits>.tmp",
// created afresh, never through a link), flushes it, renames it over the target and flushes the
// folder. Missing folders are made, also through a link to nowhere; a temporary that could not be
// completed or renamed is removed; a non-file at the target is moved aside to "<name>.not-a-file[-n]".
// What earlier saves left at a temporary's name ("usage.tmp" of earlier versions, a crash's own) is
// removed when it is a file and moved aside the same way when it is not.
// nullopt on success, else the error text ("tmp write: ...", "rename: ..." or the bare folder error).
// The first failure of a stretch, and the first success after it, are told on the error stream.
std::optional<std::string> write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// The whole file when it can be read and is valid UTF-8; `seen`, when given, receives its status.
std::optional<std::string> read_file_text(const std::filesystem::path& path, struct stat* seen = nullptr);

// The deepest nesting of arrays and objects a stored value may have.
inline constexpr size_t kMaxDepth = 127;
// Standard JSON only: no byte-order mark, nothing after the value, nesting of at most `max_depth`
// levels (a page's call reads deeper by the levels its own wrapper adds).
std::optional<Json> json_parse(std::string_view text, size_t max_depth = kMaxDepth);
// Whether json_parse would take text, without building the value.
bool json_valid(std::string_view text);
std::string json_write_compact(const Json& value);
std::string json_write_pretty(const Json& value);

// The three documents the pages load and save whole.
struct Document {
  std::string_view file;  // "config.json"
  bool pretty;            // layout on disk
  bool empty_is_array;    // what a missing or broken file reads as
};
inline constexpr Document kConfigDoc{"config.json", true, false};
inline constexpr Document kUsageDoc{"usage.json", false, false};
inline constexpr Document kNotesDoc{"notes.json", false, true};

// The stored value; {} or [] when there is none. A file that exists but cannot be read as JSON, or
// holds JSON of another kind than the document's, is copied aside first (see keep_aside) so the next
// save cannot silently destroy it.
Json load_document(const Document& doc);
// The same as compact JSON text, keys ascending. The answer for an unchanged file is remembered, so
// loading it again reads and parses nothing.
std::string load_document_text(const Document& doc);
// nullopt on success, else the rejection text ("no config dir" or the atomic write's text).
std::optional<std::string> save_document(const Document& doc, const Json& value);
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
// save_document for a checked value's text.
std::optional<std::string> save_document_text(const Document& doc, const CheckedJson& checked);

// Copies a broken file next to itself as "<name>.corrupt-<hash of its bytes>"; the same bytes are
// kept once however often they are loaded, different bytes never overwrite an earlier copy.
void keep_aside(const std::filesystem::path& path);

}  // namespace fern
