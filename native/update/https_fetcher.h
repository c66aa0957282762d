#pragma once
// The update service's only way onto the network: an HTTPS GET whose body is bounded in size.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace fern {

struct HttpRequest {
  std::string url;
  std::string accept;         // the Accept header
  std::size_t max_body_bytes; // a longer body fails the request
  long total_timeout_seconds;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

using HttpResult = std::variant<HttpResponse, std::string>;  // the response, or why there is none

class HttpFetcher {
 public:
  virtual ~HttpFetcher() = default;
  // Any thread; several requests may run at once.
  virtual HttpResult get(const HttpRequest& request) = 0;
};

// libcurl: HTTPS only (redirects included), certificate and host verification on. ca_file, when
// given, replaces the system's certificate authorities (the program passes SSL_CERT_FILE here).
std::unique_ptr<HttpFetcher> make_curl_fetcher(std::optional<std::string> ca_file,
                                               std::string user_agent);

}  // namespace fern
