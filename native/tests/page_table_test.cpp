/*
 * Checks how a requested path turns into page bytes, a content type and a policy flag, and pins
 * fixed values of the manifest. serve_page takes the path plus a lookup function, so the tests run
 * it over a small in-memory map and over the real embedded_page. A path that resolves to nothing
 * yields the index page as HTML rather than an error. The tests share no mutable state and can run
 * in any order.
 */
#include <map>

#include <gtest/gtest.h>

#include "manifest.h"
#include "page_table.h"

namespace fern {
namespace {

// The short, distinct values show which entry was served. std::less<> lets find take a string_view
// without building a string, and the last key holds raw UTF-8 bytes, which "/caf%C3%A9.css"
// matches only after percent-decoding.
const std::map<std::string, std::string, std::less<>> kTable = {
    {"/index.html", "PILL"}, {"/dashboard.html", "DASH"}, {"/styles.css", "CSS"},
    {"/bridge.js", "JS"},    {"/fonts/nunito.woff2", "wOF2...."}, {"/docs/index.html", "DOCS"},
    {"/caf\xC3\xA9.css", "CAFE"},
};

std::optional<std::string> lookup(std::string_view path) {
  auto it = kTable.find(path);
  return it == kTable.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// With no "/docs" or "/docs.html" key, "/docs" ends at "/docs/index.html", while "/dashboard"
// finds "/dashboard.html".
TEST(PageTable, ServesByTheLookupSteps) {
  struct Case {
    const char* path;
    const char* bytes;
    const char* type;
    // True in exactly the rows that expect text/html, fallbacks included.
    bool csp;
  } cases[] = {
      {"/", "PILL", "text/html", true},
      {"", "PILL", "text/html", true},
      {"/dashboard", "DASH", "text/html", true},
      {"/dashboard/", "DASH", "text/html", true},
      {"/docs", "DOCS", "text/html", true},
      {"/styles.css", "CSS", "text/css", false},
      {"/bridge.js", "JS", "text/javascript", false},
      {"/fonts/nunito.woff2", "wOF2....", "font/woff2", false},
      {"/missing.png", "PILL", "text/html", true},
      {"/Dashboard.html", "PILL", "text/html", true},  // letter case counts
      {"/caf%C3%A9.css", "CAFE", "text/css", false},
      {"/%2e%2e/etc/passwd", "PILL", "text/html", true},
      {"/%zz", "PILL", "text/html", true},
  };
  for (const Case& c : cases) {
    PageResponse r = serve_page(c.path, lookup);
    EXPECT_EQ(r.bytes, c.bytes) << c.path;
    EXPECT_EQ(r.content_type, c.type) << c.path;
    EXPECT_EQ(r.with_csp, c.csp) << c.path;
  }
}

TEST(PageTable, EmbedsEveryPageEntry) {
  // A size of 0 means only presence is checked; the fonts must match to the byte.
  const std::pair<const char*, size_t> entries[] = {
      {"/index.html", 0}, {"/fonts.css", 0}, {"/styles.css", 0}, {"/bridge.js", 0}, {"/renderer.js", 0},
      {"/dashboard.html", 0}, {"/dashboard.css", 0}, {"/dashboard.js", 0},
      {"/fonts/fredoka.woff2", 29732}, {"/fonts/nunito.woff2", 39128}, {"/fonts/manrope.woff2", 24836},
  };
  for (auto [path, size] : entries) {
    auto bytes = embedded_page(path);
    ASSERT_TRUE(bytes) << path;
    if (size) {
      EXPECT_EQ(bytes->size(), size) << path;
    }
  }
  EXPECT_FALSE(embedded_page("/INDEX.html"));
  const std::string pill = *embedded_page("/index.html");
  EXPECT_LT(pill.find("bridge.js"), pill.find("renderer.js"));  // window.fs exists before the renderer runs
}

TEST(PageTable, UntidyPathsOfTheRealTableFallBackToThePill) {
  const std::string pill = *embedded_page("/index.html");
  for (const char* path : {"/styles.css//", "/styles.css///", "//styles.css", "/fonts//nunito.woff2",
                           "/./styles.css", "/fonts/../styles.css", "/bridge.js//"}) {
    PageResponse r = serve_page(path, embedded_page);
    EXPECT_EQ(r.content_type, "text/html") << path;
    EXPECT_TRUE(r.with_csp) << path;
    EXPECT_EQ(r.bytes, pill) << path;
  }
  EXPECT_EQ(serve_page("/styles.css/", embedded_page).content_type, "text/css");  // one "/" is dropped
}

TEST(Manifest, PolicyWindowsAndIcon) {
  Manifest m = build_manifest();
  EXPECT_EQ(m.version, "1.0.18");
  EXPECT_EQ(m.csp,
            "default-src 'none'; connect-src 'none'; img-src 'self' data:; font-src 'self'; "
            "style-src 'self' 'unsafe-inline'; script-src 'self';");
  ASSERT_EQ(m.windows.size(), 2u);
  EXPECT_EQ(m.windows[0].label, "main");
  EXPECT_EQ(m.default_icon.rgba.size(), 4096u);
  int clear = 0;
  // Alpha is the fourth byte of a pixel, hence the start at 3 and the step of 4: 4096 bytes make
  // 1024 pixels, 16 of them fully transparent.
  for (size_t i = 3; i < m.default_icon.rgba.size(); i += 4) clear += m.default_icon.rgba[i] == 0;
  EXPECT_EQ(clear, 16);
}

}  // namespace
}  // namespace fern
