// The program's one outgoing HTTP client (libcurl), used by the back-ups, the marketplace check
// and the updater, with the small texts of HTTP they share: status lines, percent-encoding,
// header values and the rule for the addresses we talk to.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handles.h"
#include "util/result.h"

namespace tarnik::http {

// Owners of libcurl's handles, for the modules that drive libcurl themselves.
using CurlEasy = std::unique_ptr<CURL, platform::FreeWith<curl_easy_cleanup>>;
using CurlHeaders = std::unique_ptr<curl_slist, platform::FreeWith<curl_slist_free_all>>;
using CurlUrl = std::unique_ptr<CURLU, platform::FreeWith<curl_url_cleanup>>;
using CurlString = std::unique_ptr<char, platform::FreeWith<curl_free>>;

// libcurl's process-wide set-up, done once whichever thread asks first.
void init_curl();

// "<code> <standard reason phrase>", or "<code> <unknown status code>".
std::string status_text(long code);
// application/x-www-form-urlencoded value: letters, digits and "*-._" kept, space as "+".
std::string form_encode(std::string_view v);
// One path segment: only the unreserved characters (letters, digits, "-._~") stay as they are,
// so the value cannot change the path.
std::string path_segment(std::string_view v);
// Decodes %XX sequences once; a malformed sequence stays as it is.
std::string percent_decode(std::string_view v);
// Whether a text may stand in an HTTP header value (no control characters, CR, LF or NUL).
bool header_value_ok(std::string_view v);

// Whether an origin (scheme://host[:port], no path) is acceptable: https, or http on a loopback
// host (127.0.0.0/8, localhost, ::1).
bool origin_allowed(std::string_view origin);
// The same rule for a whole address: its origin must pass.
bool url_allowed(std::string_view url);

struct Request {
  std::string method = "GET";  // GET or POST
  std::string url;
  std::vector<std::string> headers;  // "Name: value", sent in this order
  std::string body;
  std::string user_agent;  // empty: no User-Agent header
  std::string ca_file;     // an extra CA bundle; empty: the system's store only
  long connect_timeout_ms = 30'000;
  long total_timeout_ms = 0;   // 0: none beyond the connect and stall limits
  long stall_timeout_s = 120;  // this long without a byte ends the transfer
  // No redirect is followed unless asked; then at most five, and only to https addresses.
  bool follow_https_redirects = false;
  bool read_body = true;  // false: the body is read and dropped
  // Takes the body piece by piece instead of Response::body, with the announced length (-1:
  // unknown); answering false ends the transfer.
  std::function<bool(std::string_view piece, curl_off_t content_length)> on_body;
};

struct Response {
  long status = 0;
  std::string content_type;
  std::string body;
};

// How one transfer ended: the client's code and text, and what arrived.
struct Outcome {
  CURLcode code = CURLE_OK;
  std::string error;     // the client's own text when code is not CURLE_OK
  bool aborted = false;  // on_body refused more bytes
  Response response;
};

// One request on a fresh handle, TLS verified (hosts too).
Outcome perform(const Request& req);
// The same, failing with the client's own text.
Result<Response> send(const Request& req);

}  // namespace tarnik::http
