// The pages, style sheets, scripts and fonts compiled into the executable, and how requests for
// them are answered.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fern {

struct PageResponse {
  std::string bytes;
  std::string content_type;
  bool with_csp = false;  // pages carry the content-security policy
};

// Served path ("/index.html") -> the entry's bytes.
using PageLookup = std::function<std::optional<std::string>(std::string_view)>;

// Every request is answered: unknown paths fall back to the pill page.
PageResponse serve_page(std::string_view request_path, const PageLookup& lookup);

// The compiled-in table (decompressed at every call).
std::optional<std::string> embedded_page(std::string_view served_path);

}  // namespace fern
