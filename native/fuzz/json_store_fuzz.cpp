// The store's reader: a file's bytes as load_document reads them, and what it writes back.
#include <glib.h>

#include "fuzz_entry.h"
#include "json_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fern;
  const std::string_view text = fuzz::as_text(data, size);
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) return 0;
  auto value = json_parse(text);
  if (!value) return 0;
  // What the program writes, it reads back the same in both layouts.
  for (const std::string& written : {json_write_compact(*value), json_write_pretty(*value)}) {
    auto again = json_parse(written);
    fuzz::require(again.has_value(), "a written document parses");
    fuzz::require(*again == *value, "a written document reads back the same");
  }
  return 0;
}
