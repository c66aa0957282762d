/*
 * Performs one blocking HTTPS GET per call through libcurl's easy interface and returns either a
 * response or a text saying why there is none. Each get call builds its own handle, header list
 * and sink, and curl pushes the body through collect into that sink while curl_easy_perform runs.
 * Calls share only the certificate path and the user agent, which nothing changes after
 * construction, so they may overlap.
 */
#include "https_fetcher.h"

#include <curl/curl.h>

#include <mutex>

namespace fern {
namespace {

constexpr long kConnectTimeoutSeconds = 15;
constexpr long kMaxRedirects = 5;
// A transfer slower than this for this long is given up (a stalled server never reaches the
// total time-out's purpose otherwise).
constexpr long kLowSpeedBytesPerSecond = 1;
constexpr long kLowSpeedSeconds = 60;

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct Sink {
  std::string body;
  std::size_t limit;
  bool overflowed = false;
};

// The body never grows past the limit, so the subtraction cannot wrap, while adding n to the size
// could. With a limit of 10 and 8 bytes held, a chunk of 3 exceeds the 2 left and is refused
// whole.
size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t n = size * count;
  if (n > sink->limit - sink->body.size()) {
    sink->overflowed = true;
    return 0;  // makes curl stop with CURLE_WRITE_ERROR
  }
  sink->body.append(data, n);
  return n;
}

class CurlFetcher final : public HttpFetcher {
 public:
  CurlFetcher(std::optional<std::string> ca_file, std::string user_agent)
      : ca_file_(std::move(ca_file)), user_agent_(std::move(user_agent)) {
    // Global set-up must run once and finish before a handle is made; fetchers constructed at the
    // same time wait here for it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  HttpResult get(const HttpRequest& request) override {
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return std::string("could not start the HTTPS client");
    std::string accept = "Accept: " + request.accept;
    // curl keeps the pointer to this list and does not copy it, so the list must live until the
    // transfer has ended.
    std::unique_ptr<curl_slist, SlistDeleter> headers(curl_slist_append(nullptr, accept.c_str()));
    Sink sink{{}, request.max_body_bytes};
    char error[CURL_ERROR_SIZE] = {};

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Left unset, curl uses the authorities it was built to find.
    if (ca_file_) curl_easy_setopt(c, CURLOPT_CAINFO, ca_file_->c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent_.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, request.total_timeout_seconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
    // A declared length over the bound is refused before the body starts.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(request.max_body_bytes));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // we run on worker threads
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

    CURLcode rc = curl_easy_perform(c);
    // Tested before the general error, since a refusal by collect would otherwise be reported as a
    // mere write error. A body sent without a declared length is caught by collect's own count.
    if (sink.overflowed || rc == CURLE_FILESIZE_EXCEEDED)
      return "response larger than " + std::to_string(request.max_body_bytes) + " bytes";
    // The buffer starts empty, so an empty one here means curl gave no detail and its generic text
    // is used.
    if (rc != CURLE_OK) return error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));
    HttpResponse response;
    // An HTTP error is still a response: a 404 arrives here with its status and body, for the
    // caller to judge.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(sink.body);
    return response;
  }

 private:
  std::optional<std::string> ca_file_;
  std::string user_agent_;
};

}  // namespace

std::unique_ptr<HttpFetcher> make_curl_fetcher(std::optional<std::string> ca_file,
                                               std::string user_agent) {
  return std::make_unique<CurlFetcher>(std::move(ca_file), std::move(user_agent));
}

}  // namespace fern
