// One HTTPS GET through the update service's client, for the end-to-end tests of the client
// itself: fern_update_fetch URL MAX_BYTES prints "status N bytes M" or "error TEXT".

#include <cstdio>
#include <cstdlib>
#include <string>

#include "https_fetcher.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s URL MAX_BYTES\n", argv[0]);
    return 2;
  }
  const char* ca = std::getenv("SSL_CERT_FILE");
  auto fetcher = fern::make_curl_fetcher(ca && *ca ? std::optional<std::string>(ca) : std::nullopt,
                                         "Fernstroll/probe");
  auto result = fetcher->get({argv[1], "application/octet-stream",
                              static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10)), 20});
  if (auto* response = std::get_if<fern::HttpResponse>(&result)) {
    std::printf("status %ld bytes %zu\n", response->status, response->body.size());
  } else {
    std::printf("error %s\n", std::get<std::string>(result).c_str());
  }
  return 0;
}
