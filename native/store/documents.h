// The document table: the three files the pages load and save whole, and their loads and saves.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/json_text.h"

namespace fern {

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
// save_document for a checked value's text.
std::optional<std::string> save_document_text(const Document& doc, const CheckedJson& checked);

}  // namespace fern
