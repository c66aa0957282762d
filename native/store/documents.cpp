// The document table's loads and saves.
#include "store/documents.h"

#include <sys/stat.h>

#include "store/answer_cache.h"
#include "store/atomic_file.h"
#include "store/data_folder.h"

namespace fern {
namespace fs = std::filesystem;

std::string load_document_text(const Document& doc) {
  const std::string empty = doc.empty_is_array ? "[]" : "{}";
  auto dir = app_data_dir();
  if (!dir) return empty;
  const fs::path path = *dir / doc.file;
  struct stat now {};
  if (::stat(path.c_str(), &now) != 0) return empty;
  // Something other than a file (a pipe, a device, a folder) reads as unreadable; reading it again
  // to keep a copy aside could block or never end.
  if (!S_ISREG(now.st_mode)) return empty;
  if (auto known = recall(path, now)) return *known;
  const long long read_at = realtime_ns();
  struct stat seen {};
  if (auto text = read_file_text(path, &seen)) {
    if (auto value = json_parse(*text)) {
      // Valid JSON of another kind is answered as it is, but the pages take it as no document and
      // their first save replaces it: a copy is kept first, as of a broken file.
      if (value->is_array() != doc.empty_is_array || !(value->is_array() || value->is_object())) keep_aside(path);
      std::string answer = json_write_compact(*value);
      remember(path, seen, read_at, answer);
      return answer;
    }
  }
  keep_aside(path);
  return empty;
}

Json load_document(const Document& doc) {
  // The text is this program's own writing of a parsed value: it always parses.
  return json_parse(load_document_text(doc)).value_or(Json());
}

namespace {

std::optional<std::string> write_document(const Document& doc, std::string_view bytes) {
  auto dir = app_data_dir();
  if (!dir) return std::string("no config dir");
  return write_file_atomic(*dir / doc.file, bytes);
}

}  // namespace

std::optional<std::string> save_document(const Document& doc, const Json& value) {
  return write_document(doc, doc.pretty ? json_write_pretty(value) : json_write_compact(value));
}

std::optional<std::string> save_document_text(const Document& doc, const CheckedJson& checked) {
  if (checked.value) return save_document(doc, *checked.value);
  if (!doc.pretty) return write_document(doc, checked.text);
  // Laid out anew; checked text parses.
  return save_document(doc, json_parse(checked.text).value_or(Json()));
}

}  // namespace fern
