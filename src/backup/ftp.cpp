// The back-up upload over FTP, through libcurl: login, binary mode, EPSV (else PASV) with the
// data connection always to the control connection's peer, STOR of the bare file name in the
// login directory, QUIT.
//
// The error texts are the server's last reply line or the socket's cause, under the prefix of
// the step that failed. The step is told from the replies: nothing good yet is the connection,
// after the greeting it is the login, after the login's 2xx it is the upload.
#include <algorithm>
#include <cstring>

#include "backup/backup.h"
#include "backup/whole_file.h"
#include "http/http.h"
#include "util/ascii.h"

namespace tarnik::backup {

namespace {

constexpr long kConnectTimeoutS = 30;
constexpr long kStallTimeoutS = 120;

bool has_line_break(const std::string& s) {
  return s.find_first_of("\r\n") != std::string::npos || s.find('\0') != std::string::npos;
}

enum class Step { kConnect, kLogin, kUpload };

// What the server said, followed reply by reply from libcurl's header callback.
struct Exchange {
  bool credentials_ok = true;
  Step step = Step::kConnect;
  bool refused_credentials = false;
  bool sending_data = false;  // STOR accepted: the data connection carries the copy
  int code = 0;
  std::string line;  // the last reply's last line, without CR LF
};

size_t on_reply_line(char* data, size_t size, size_t n, void* user) {
  auto* x = static_cast<Exchange*>(user);
  std::string line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // A reply ends on a line of three digits and a blank; "NNN-" lines continue it.
  if (line.size() < 4 || line[3] != ' ' || !util::ascii_is_digit(line[0]) || !util::ascii_is_digit(line[1]) ||
      !util::ascii_is_digit(line[2]))
    return size * n;
  x->code = std::stoi(line.substr(0, 3));
  x->line = std::move(line);
  const bool good = x->code / 100 == 2;
  switch (x->step) {
    case Step::kConnect:
      if (!good) break;
      x->step = Step::kLogin;
      // A line break would end the command early and start one of the sender's choosing.
      if (!x->credentials_ok) {
        x->refused_credentials = true;
        return 0;  // ends the transfer before USER is sent
      }
      break;
    case Step::kLogin:
      if (good) x->step = Step::kUpload;
      break;
    case Step::kUpload:
      if (x->code == 150 || x->code == 125) x->sending_data = true;
      break;
  }
  return size * n;
}

size_t read_from(char* out, size_t size, size_t n, void* user) {
  auto* rest = static_cast<std::string_view*>(user);
  size_t k = std::min(size * n, rest->size());
  std::memcpy(out, rest->data(), k);
  rest->remove_prefix(k);
  return k;
}

// The cause in the words the upload has always used: the server's refusal, our time-out
// texts, the socket's errno, else libcurl's own text.
std::string cause(CURL* c, CURLcode rc, const Exchange& x, const char* errbuf) {
  if (x.code >= 400 || (x.step == Step::kConnect && x.code != 0)) return x.line;
  if (rc == CURLE_FTP_WEIRD_PASV_REPLY || rc == CURLE_FTP_WEIRD_227_FORMAT)
    return "geçersiz PASV yanıtı: " + x.line;
  if (rc == CURLE_OPERATION_TIMEDOUT) {
    curl_off_t connected_us = 0;
    curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected_us);
    if (connected_us == 0) return "bağlantı zaman aşımına uğradı";
    return x.sending_data ? "veri gönderimi zaman aşımına uğradı" : "sunucu yanıt vermedi (zaman aşımı)";
  }
  long os_errno = 0;
  curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &os_errno);
  if (os_errno != 0) return std::strerror(static_cast<int>(os_errno));
  if (rc == CURLE_GOT_NOTHING || rc == CURLE_RECV_ERROR) return "sunucu bağlantıyı kapattı";
  if (rc == CURLE_SEND_ERROR) return "bağlantı kapandı";
  return errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
}

// ftp://host:port/<name>, the host bracketed when it is an IPv6 literal.
Result<std::string> upload_url(const std::string& host, const std::string& port, const std::string& name) {
  http::CurlUrl u(curl_url());
  if (!u) return err("bağlanılamadı");
  const std::string h = host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
  CURLUcode rc = curl_url_set(u.get(), CURLUPART_SCHEME, "ftp", 0);
  if (rc == CURLUE_OK) rc = curl_url_set(u.get(), CURLUPART_HOST, h.c_str(), 0);
  if (rc == CURLUE_OK) rc = curl_url_set(u.get(), CURLUPART_PORT, port.c_str(), 0);
  if (rc == CURLUE_OK) rc = curl_url_set(u.get(), CURLUPART_PATH, ("/" + name).c_str(), CURLU_URLENCODE);
  if (rc != CURLUE_OK) return err(curl_url_strerror(rc));
  char* out = nullptr;
  rc = curl_url_get(u.get(), CURLUPART_URL, &out, 0);
  const http::CurlString url(out);
  if (rc != CURLUE_OK) return err(curl_url_strerror(rc));
  return std::string(url.get());
}

}  // namespace

Status ftp_upload_to_port(const std::string& host, const std::string& port, const std::string& user,
                          const std::string& pass, const std::filesystem::path& file) {
  if (host.empty()) return err("FTP Bağlantı Hatası: sunucu adresi boş");
  auto url = upload_url(host, port, file.filename().string());
  if (!url) return err("FTP Bağlantı Hatası: " + url.error());
  TARNIK_TRY_ASSIGN(const auto bytes, read_whole(file));

  http::init_curl();
  http::CurlEasy h(curl_easy_init());
  if (!h) return err("FTP Bağlantı Hatası: bağlanılamadı");
  CURL* c = h.get();
  char errbuf[CURL_ERROR_SIZE] = {0};
  Exchange x;
  x.credentials_ok = !has_line_break(user) && !has_line_break(pass);
  std::string_view rest = bytes;

  curl_easy_setopt(c, CURLOPT_URL, url->c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, pass.c_str());
  // STOR <name> where the login left the connection; no CWD, no directories made.
  curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  // Binary, so the stored file equals the copy byte for byte.
  curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
  curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);
  // The PASV address is ignored, so a server cannot point the upload elsewhere.
  curl_easy_setopt(c, CURLOPT_FTP_SKIP_PASV_IP, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, kStallTimeoutS);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallTimeoutS);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_reply_line);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, read_from);
  curl_easy_setopt(c, CURLOPT_READDATA, &rest);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));

  CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) return {};
  if (x.refused_credentials) return err("FTP Giriş Hatası: kullanıcı adı veya şifre satır sonu içeremez");
  const std::string why = cause(c, rc, x, errbuf);
  switch (x.step) {
    case Step::kConnect:
      return err("FTP Bağlantı Hatası: " + why);
    case Step::kLogin:
      return err("FTP Giriş Hatası: " + why);
    case Step::kUpload:
      break;
  }
  return err("FTP Yükleme Hatası: " + why);
}

Status ftp_upload(const std::string& host, const std::string& user, const std::string& pass,
                  const std::filesystem::path& file) {
  return ftp_upload_to_port(host, "21", user, pass, file);
}

}  // namespace tarnik::backup
