// libcurl easy handles for the module's clients (HTTP and FTP); private to backup/.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace tarnik::backup {

// Thread-safe once: curl_global_init is not.
inline void curl_global() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;

struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using CurlUrlPtr = std::unique_ptr<CURLU, CurlUrlDeleter>;

}  // namespace tarnik::backup
