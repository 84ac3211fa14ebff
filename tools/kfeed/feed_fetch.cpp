/*
 * Performs a conditional HTTP GET on one libcurl handle that each fetcher keeps for its lifetime.
 * While curl_easy_perform runs, libcurl calls back into the three on_ functions, which share a
 * Transfer on fetch's stack: they gather body and validators there and note why they broke off.
 * Afterwards fetch turns curl's code, those notes and the HTTP status into a FetchResult.
 * Validators are stored after a 2xx answer and go out again when the same URL is asked for next.
 */
#include "tools/kfeed/feed_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kestra {

namespace {

struct Transfer {
    std::string body;
    size_t max_bytes = 0;
    bool too_large = false;
    std::string etag;
    std::string last_modified;
    const std::function<bool()>* stop = nullptr;
    bool stopped = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Tested before appending, so the body never grows past max_bytes; an answer of just that size
    // is still taken.
    if (t->body.size() + n > t->max_bytes) {
        t->too_large = true;
        return 0;  // ends the transfer
    }
    t->body.append(data, n);
    return n;
}

// "Name: value" of a header line, the value without its line end; empty
// when the line is another header.
std::string header_value(const char* line, size_t n, const char* name) {
    const size_t k = std::strlen(name);
    // The line has no terminating NUL, so the length is tested before line[k] is read. For name
    // "etag", k is 4 and line[4] must be the colon.
    if (n <= k + 1 || line[k] != ':') return {};
    // Just the line's side is lowered, so `name` must be given in lower case.
    for (size_t i = 0; i < k; ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return {};
    std::string v(line + k + 1, n - k - 1);
    const size_t a = v.find_first_not_of(" \t");
    const size_t b = v.find_last_not_of(" \t\r\n");
    if (a == std::string::npos || b == std::string::npos || b < a) return {};
    return v.substr(a, b - a + 1);
}

size_t on_header(char* line, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // A new answer (after a redirect) starts with its status line.
    if (n >= 5 && std::memcmp(line, "HTTP/", 5) == 0) {
        // Otherwise a redirect's validators could be stored as those of the final answer.
        t->etag.clear();
        t->last_modified.clear();
    }
    std::string v = header_value(line, n, "etag");
    if (!v.empty()) t->etag = v;
    v = header_value(line, n, "last-modified");
    if (!v.empty()) t->last_modified = v;
    // Any other count would make libcurl end the transfer.
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    // Calling an empty std::function throws, hence the test of *t->stop before the call.
    if (t->stop && *t->stop && (*t->stop)()) {
        t->stopped = true;
        return 1;
    }
    return 0;
}

struct GlobalInit {
    GlobalInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~GlobalInit() { curl_global_cleanup(); }
};

}  // namespace

FeedFetcher::FeedFetcher() {
    // Built once, by the first fetcher. It is complete before that constructor ends, so at exit it
    // is destroyed after even a static fetcher.
    static GlobalInit init;
    curl_ = curl_easy_init();
}

FeedFetcher::~FeedFetcher() {
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

FetchResult FeedFetcher::fetch(const std::string& url, long timeout_s,
                               const std::function<bool()>& stop, size_t max_bytes) {
    FetchResult r;
    CURL* c = static_cast<CURL*>(curl_);
    if (!c) {
        r.error = "the HTTP library did not start";
        return r;
    }
    // Drops the previous call's options, among them pointers to its locals, but keeps open
    // connections for reuse.
    curl_easy_reset(c);
    Transfer t;
    t.max_bytes = max_bytes;
    t.stop = &stop;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Zero would mean no time limit to libcurl, so at least 1 s is set. Connecting gets at most 30
    // s of it: 120 gives 30, 10 gives 10.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, std::max(1L, timeout_s));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, std::max(1L, std::min(timeout_s, 30L)));
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_USERAGENT, "kfeed (KESTRA seismicity monitor)");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    // Progress calls are off by default; without this `stop` would never be asked.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_slist* headers = nullptr;
    // Another URL's validators could bring a 304 for a feed that was never fetched.
    if (url == validated_url_) {
        if (!etag_.empty())
            headers = curl_slist_append(headers, ("If-None-Match: " + etag_).c_str());
        if (!last_modified_.empty())
            headers = curl_slist_append(headers, ("If-Modified-Since: " + last_modified_).c_str());
    }
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

    const CURLcode code = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.http_status);
    if (headers) {
        // The handle does not own the list: it must last through the transfer, and is detached
        // before it is freed.
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers);
    }
    if (code != CURLE_OK) {
        // Our own reasons come first, as curl's code would only report a write error or an aborted
        // callback.
        if (t.too_large)
            r.error = "the answer is larger than " + std::to_string(max_bytes >> 20) + " MB";
        else if (t.stopped)
            r.error = "stopped";
        else if (code == CURLE_OPERATION_TIMEDOUT)
            r.error = "no complete answer within " + std::to_string(timeout_s) + " s";
        else
            r.error = *error ? error : curl_easy_strerror(code);
        return r;
    }
    // The stored validators stay as they are, so the next poll is conditional too. `ok` stays
    // false here.
    if (r.http_status == 304) {
        r.not_modified = true;
        return r;
    }
    if (r.http_status < 200 || r.http_status > 299) {
        r.error = "the server answered HTTP " + std::to_string(r.http_status);
        return r;
    }
    // All three change together, even to empty values, so that no older validator is paired with
    // this answer.
    etag_ = t.etag;
    last_modified_ = t.last_modified;
    validated_url_ = url;
    r.ok = true;
    r.no_content = r.http_status == 204;
    r.body = std::move(t.body);
    return r;
}

}  // namespace kestra
