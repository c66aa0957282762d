// The store's reader: a file's bytes as load_document reads them, and what it writes back; and the
// fast pass that tells a saved text, which must never take more than the file rules do.
#include <glib.h>

#include "fuzz_entry.h"
#include "store/json_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fern;
  const std::string_view text = fuzz::as_text(data, size);
  const FastForm fast = json_fast_form(text);
  if (fast != FastForm::Unsure) fuzz::require(json_valid(text), "what the fast pass takes is JSON by the file rules");
  if (fast == FastForm::Written)
    fuzz::require(json_written_compact(text), "what the fast pass calls written is the writer's own text");
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) return 0;
  auto value = json_parse(text);
  if (!value) return 0;
  // What the program writes, it reads back the same in both layouts; its compact text is never
  // taken for another's.
  const std::string compact = json_write_compact(*value);
  fuzz::require(json_fast_form(compact) != FastForm::Other, "the writer's own text is not written anew");
  for (const std::string& written : {compact, json_write_pretty(*value)}) {
    auto again = json_parse(written);
    fuzz::require(again.has_value(), "a written document parses");
    fuzz::require(*again == *value, "a written document reads back the same");
  }
  return 0;
}
