#include "page_table.h"

#include <algorithm>
#include <mutex>
#include <span>

#include <gio/gio.h>

extern "C" void fern_pages_register_resource(void);

namespace fern {

namespace {

constexpr std::string_view kResourceRoot = "/com/fernstroll/app/pages";

// Percent escapes decoded; bytes that do not form UTF-8 become U+FFFD. Malformed escapes give nothing.
std::optional<std::string> decode_path(std::string_view path) {
  GError* error = nullptr;
  GBytes* bytes = g_uri_unescape_bytes(std::string(path).c_str(), -1, nullptr, &error);
  if (!bytes) {
    g_clear_error(&error);
    return std::nullopt;
  }
  gsize size = 0;
  auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  gchar* valid = g_utf8_make_valid(data ? data : "", static_cast<gssize>(size));
  std::string out(valid);
  g_free(valid);
  g_bytes_unref(bytes);
  return out;
}

std::string content_type_of(std::string_view path, std::string_view bytes) {
  if (path.ends_with(".html")) return "text/html";
  if (path.ends_with(".css")) return "text/css";
  if (path.ends_with(".js")) return "text/javascript";
  if (bytes.starts_with("wOF2")) return "font/woff2";
  if (bytes.starts_with("wOFF")) return "font/woff";
  return "application/octet-stream";
}

}  // namespace

PageResponse serve_page(std::string_view request_path, const PageLookup& lookup) {
  std::string path(request_path);
  if (path.ends_with('/')) path.pop_back();
  auto decoded = decode_path(path);
  path = decoded.value_or("");
  if (path.starts_with('/')) path.erase(0, 1);
  if (path.empty()) path = "index.html";

  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
  for (const std::string& served : decoded ? std::span(candidates) : std::span(candidates).last(1)) {
    if (auto bytes = lookup(served)) {
      PageResponse r{std::move(*bytes), {}, served.ends_with(".html")};
      r.content_type = content_type_of(served, r.bytes);
      return r;
    }
  }
  return {"", "text/html", true};  // the table always holds the pill page; this is not reached
}

// GResource lookups tidy a path first ("//" as "/", a trailing "/" dropped, "." and ".." resolved),
// so "/styles.css/" would find the style sheet under a name whose type and policy are another's.
// Only the names the table holds, written as it writes them, are found.
bool is_table_name(std::string_view path) {
  if (!path.starts_with('/') || path.ends_with('/')) return false;
  size_t start = 1;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

std::optional<std::string> embedded_page(std::string_view served_path) {
  if (!is_table_name(served_path)) return std::nullopt;
  static std::once_flag registered;
  std::call_once(registered, fern_pages_register_resource);
  const std::string name = std::string(kResourceRoot) + std::string(served_path);
  GBytes* bytes = g_resources_lookup_data(name.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) return std::nullopt;
  gsize size = 0;
  auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string out(data ? data : "", size);
  g_bytes_unref(bytes);
  return out;
}

}  // namespace fern
