// The outgoing HTTP client of the background services: one libcurl easy handle per request.
#include <cstdio>

#include "backup/backup.h"
#include "backup/curl_easy.h"

namespace tarnik::backup {

namespace {

// Performs a blocking GET or POST through curl and returns status, content type and, if wanted,
// the body. An HTTP error status still comes back as a response; an err result means the handle
// could not be created or the transfer failed. The remaining functions are pure text helpers: a
// status line for messages, form encoding, percent decoding and a check on header values. They
// share no state with the request path.
struct Reason {
  long code;
  const char* phrase;
};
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

// A linear scan of the table: 404 gives "404 Not Found", while a code without an entry, such as
// 299, gives "299 <unknown status code>".
std::string status_text(long code) {
  for (const Reason& r : kReasons)
    if (r.code == code) return std::to_string(code) + " " + r.phrase;
  return std::to_string(code) + " <unknown status code>";
}

// Works on UTF-8 bytes, not characters: "a b/ç" becomes "a+b%2F%C3%A7". The unsigned loop variable
// keeps the shift below from yielding a negative index for bytes above 0x7F.
std::string form_encode(std::string_view v) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : v) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Not the full inverse of form_encode: a '+' stays a '+'. Malformed escapes are copied through
// unchanged, so "%zz" and a trailing "%4" survive as they are.
std::string percent_decode(std::string_view v) {
  auto hexval = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '%' && i + 2 < v.size()) {
      int hi = hexval(v[i + 1]), lo = hexval(v[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // "%2F" gives 2 * 16 + 15 = 47, which is '/'. The two digits are then skipped, so decoded
        // output is never decoded again.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += v[i];
  }
  return out;
}

// Refuses control characters except tab, so CR or LF cannot end the header line early. Bytes from
// 0x80 up pass, and so does an empty value.
bool header_value_ok(std::string_view v) {
  for (unsigned char c : v)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

namespace {

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Where write_cb puts the response; body is borrowed and must outlive the transfer.
struct Sink {
  std::string* body;
  bool keep;
};

size_t write_cb(char* data, size_t size, size_t n, void* user) {
  auto* s = static_cast<Sink*>(user);
  if (s->keep) s->body->append(data, size * n);
  // The full count is returned even when the bytes are dropped, because curl treats a different
  // count as a write error and aborts.
  return size * n;
}

}  // namespace

Result<HttpResponse> http_send(const HttpRequest& req, const platform::ServiceConfig& svc) {
  curl_global();
  CurlPtr h(curl_easy_init());
  if (!h) return err("HTTP istemcisi başlatılamadı");
  CURL* c = h.get();
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_slist* raw = nullptr;
  for (const auto& line : req.headers) raw = curl_slist_append(raw, line.c_str());
  // No 100-continue round trip: simple servers would stall the upload waiting for it.
  raw = curl_slist_append(raw, "Expect:");
  std::unique_ptr<curl_slist, SlistDeleter> headers(raw);

  HttpResponse resp;
  Sink sink{&resp.body, req.read_body};
  // The options from here on point into req, svc and this function's locals, which all live until
  // the transfer ends.
  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  // Keeps curl from using signals for its timeouts, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is handed back to the caller as a 3xx response, not followed.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!svc.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, svc.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // A transfer that moves nothing for two minutes is dead.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 120L);
  // With zero or less there is no limit on the whole transfer, so a long upload is bounded only by
  // the connect and stall limits.
  if (req.total_timeout_s > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT, req.total_timeout_s);
  if (!req.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, req.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_cb);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  if (req.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // curl does not copy this buffer. The explicit size below lets the body contain zero bytes,
    // since curl would otherwise measure it with strlen.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
  } else {
    // Every method other than "POST" is sent as a GET, and req.body is then ignored.
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  CURLcode rc = curl_easy_perform(c);
  // The error buffer holds the more detailed text but can be empty, in which case the generic text
  // for the code is used.
  if (rc != CURLE_OK) return err(errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc)));
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &resp.status);
  char* ct = nullptr;
  // ct stays null when the server sent no Content-Type; the string belongs to the handle, so it is
  // copied before the handle is freed.
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct) resp.content_type = ct;
  return resp;
}

}  // namespace tarnik::backup
