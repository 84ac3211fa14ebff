// Fetching a feed over HTTP or HTTPS (libcurl): one request a poll, with a
// time-out, redirects followed (to HTTP and HTTPS only), compressed
// answers taken, and the answer's ETag and Last-Modified sent back with the
// next request, so that a feed that has not changed is not sent again.
#pragma once

#include <functional>
#include <string>

namespace kestra {

struct FetchResult {
    bool ok = false;            // a body arrived (2xx)
    bool not_modified = false;  // 304: the feed is as it was
    bool no_content = false;    // 204: nothing matches (an FDSN service's "no events")
    long http_status = 0;
    std::string body;
    std::string error;  // why not, for the user
};

class FeedFetcher {
  public:
    FeedFetcher();
    ~FeedFetcher();
    FeedFetcher(const FeedFetcher&) = delete;
    FeedFetcher& operator=(const FeedFetcher&) = delete;

    // Fetches `url`, giving up after `timeout_s` seconds or as soon as
    // `stop` returns true.  Answers larger than `max_bytes` are refused.
    FetchResult fetch(const std::string& url, long timeout_s, const std::function<bool()>& stop,
                      size_t max_bytes = size_t{64} << 20);

  private:
    void* curl_ = nullptr;
    std::string etag_;
    std::string last_modified_;
    std::string validated_url_;  // the URL the two belong to
};

}  // namespace kestra
