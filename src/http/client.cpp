// The outgoing HTTP client: one libcurl easy handle per request.
#include <mutex>

#include "http/http.h"

namespace tarnik::http {

namespace {

struct Reason {
  long code;
  const char* phrase;
};
// status_text scans this table from the top, so its order carries no meaning. A code without an
// entry, such as 306, gets the unknown text.
constexpr Reason kReasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {507, "Insufficient Storage"},
    {511, "Network Authentication Required"},
};

}  // namespace

void init_curl() {
  // curl_global_init is not thread-safe.
  static std::once_flag once;
  // A thread that arrives while the first one is still in here waits for it, so no caller of
  // init_curl goes on to make a handle before the set-up has ended.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string status_text(long code) {
  for (const Reason& r : kReasons)
    if (r.code == code) return std::to_string(code) + " " + r.phrase;
  return std::to_string(code) + " <unknown status code>";
}

namespace {

// What on_body gets back through CURLOPT_WRITEDATA. It owns nothing: its pointers lead to the
// request, handle and outcome of the perform call that is running, which outlive the transfer
// because curl_easy_perform blocks.
struct BodySink {
  const Request* req;
  CURL* curl;
  std::string* body;
  bool aborted = false;
};

// libcurl calls this once for each piece that arrives, with size * n bytes and no terminating NUL.
// Any answer other than that count ends the transfer with CURLE_WRITE_ERROR.
size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* s = static_cast<BodySink*>(user);
  if (s->req->on_body) {
    curl_off_t length = -1;
    curl_easy_getinfo(s->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (!s->req->on_body(std::string_view(data, size * n), length)) {
      // The write error alone would not tell a refusal by the caller's callback from another
      // failure, so the refusal is noted here and copied to Outcome::aborted.
      s->aborted = true;
      return CURL_WRITEFUNC_ERROR;
    }
  } else if (s->req->read_body) {
    s->body->append(data, size * n);
  }
  // Bytes nobody wanted (read_body false) are counted as taken too, else libcurl would stop the
  // transfer.
  return size * n;
}

}  // namespace

// The outcome's code speaks of the transfer only: a 404 or 500 that arrives whole is CURLE_OK, so
// callers must look at response.status as well. On a failure the response keeps whatever had
// arrived by then.
Outcome perform(const Request& req) {
  init_curl();
  Outcome out;
  CurlEasy h(curl_easy_init());
  if (!h) {
    out.code = CURLE_FAILED_INIT;
    out.error = curl_easy_strerror(out.code);
    return out;
  }
  CURL* c = h.get();
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_slist* raw = nullptr;
  for (const auto& line : req.headers) raw = curl_slist_append(raw, line.c_str());
  // No 100-continue round trip: simple servers would stall the upload waiting for it.
  raw = curl_slist_append(raw, "Expect:");
  // Takes ownership once the last line is appended. libcurl does not copy the list, so it has to
  // live until the transfer is over.
  CurlHeaders headers(raw);

  BodySink sink{&req, c, &out.response.body};
  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  // Keeps libcurl from using signals for its time limits, which is unsuited to a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Any other scheme, such as file or ftp, fails in libcurl before anything is fetched.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  if (req.follow_https_redirects) {
    // A redirect may only lead to HTTPS, so it cannot leave the rule the first address passed.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  } else {
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  }
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!req.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, req.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, req.connect_timeout_ms);
  // A transfer that moves nothing for the stall time is dead.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, req.stall_timeout_s);
  if (req.total_timeout_ms > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, req.total_timeout_ms);
  if (!req.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, req.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  // Every method but the exact text "POST" goes out as a GET, and its body is not sent.
  if (req.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying, so req.body must stay unchanged until the
    // transfer ends. The size set next lets a body hold NUL bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  out.code = curl_easy_perform(c);
  out.aborted = sink.aborted;
  if (out.code != CURLE_OK)
    out.error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(out.code));
  // Read after a failure too; the status stays 0 when no response line came.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.response.status);
  char* ct = nullptr;
  // The text belongs to the handle, which is freed on return, hence the copy. It is null when the
  // response named no type.
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct) out.response.content_type = ct;
  return out;
}

// A failed transfer gives up the partial response, and a refusal by on_body comes out as an error
// as well. An HTTP error status is still a success here.
Result<Response> send(const Request& req) {
  Outcome out = perform(req);
  if (out.code != CURLE_OK) return err(std::move(out.error));
  return std::move(out.response);
}

}  // namespace tarnik::http
