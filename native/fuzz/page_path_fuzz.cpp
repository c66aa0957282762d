// The page server's path rules over the real compiled-in table.
#include <string>

#include "fuzz_entry.h"
#include "page_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fern;
  const std::string path(fuzz::as_text(data, size));
  const PageResponse r = serve_page(path, embedded_page);
  // Every table entry is a page, a style sheet, a script or a font; anything else means a name
  // outside the table reached an entry.
  fuzz::require(r.content_type == "text/html" || r.content_type == "text/css" ||
                    r.content_type == "text/javascript" || r.content_type == "font/woff2",
                "the answer has a known type");
  fuzz::require(r.with_csp == (r.content_type == "text/html"), "pages, and only pages, carry the policy");
  fuzz::require(!r.bytes.empty(), "every answer has bytes");
  return 0;
}
