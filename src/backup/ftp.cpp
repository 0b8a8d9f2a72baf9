// A small blocking FTP client for the back-up upload: connect, USER/PASS, TYPE I, EPSV or
// PASV, STOR, QUIT. The error texts are the server's last reply line or the socket's cause.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "backup/backup.h"

namespace tarnik::backup {

namespace {

constexpr int kConnectTimeoutMs = 30'000;
constexpr int kStallTimeoutMs = 120'000;

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd = o.fd;
      o.fd = -1;
    }
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

std::string errno_text(int e) { return std::strerror(e); }

// Connects to one of the addresses of host:port within the connect time-out.
Result<Fd> dial(const std::string& host, const std::string& port) {
  if (host.empty()) return err("sunucu adresi boş");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &res);
  if (rc != 0) return err(gai_strerror(rc));
  std::string last = "bağlanılamadı";
  for (addrinfo* ai = res; ai; ai = ai->ai_next) {
    Fd s(::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol));
    if (s.fd < 0) {
      last = errno_text(errno);
      continue;
    }
    if (::connect(s.fd, ai->ai_addr, ai->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        last = errno_text(errno);
        continue;
      }
      pollfd p{s.fd, POLLOUT, 0};
      int n = ::poll(&p, 1, kConnectTimeoutMs);
      if (n <= 0) {
        last = n == 0 ? "bağlantı zaman aşımına uğradı" : errno_text(errno);
        continue;
      }
      int soerr = 0;
      socklen_t len = sizeof soerr;
      ::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &soerr, &len);
      if (soerr != 0) {
        last = errno_text(soerr);
        continue;
      }
    }
    int flags = ::fcntl(s.fd, F_GETFL);
    ::fcntl(s.fd, F_SETFL, flags & ~O_NONBLOCK);
    timeval tv{kStallTimeoutMs / 1000, 0};
    ::setsockopt(s.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(s.fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    freeaddrinfo(res);
    return s;
  }
  freeaddrinfo(res);
  return err(last);
}

Status send_all(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      return err(errno == EAGAIN || errno == EWOULDBLOCK ? "veri gönderimi zaman aşımına uğradı"
                                                         : errno_text(errno));
    }
    if (w == 0) return err("bağlantı kapandı");
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return {};
}

struct Reply {
  int code = 0;
  std::string line;  // the last line, without CR LF
};

class Control {
 public:
  explicit Control(Fd fd) : fd_(std::move(fd)) {}
  int fd() const { return fd_.fd; }

  Result<Reply> read_reply() {
    auto first = read_line();
    if (!first) return std::move(first).take_error();
    std::string line = *first;
    if (line.size() < 3 || !isdigit3(line)) return err("geçersiz sunucu yanıtı: " + line);
    Reply r{std::stoi(line.substr(0, 3)), line};
    if (line.size() > 3 && line[3] == '-') {
      // Multi-line: runs until a line with the same code followed by a blank.
      const std::string end = line.substr(0, 3) + " ";
      for (;;) {
        auto next = read_line();
        if (!next) return std::move(next).take_error();
        if (next->compare(0, 4, end) == 0) {
          r.line = *next;
          break;
        }
      }
    }
    return r;
  }

  Result<Reply> command(const std::string& text) {
    std::string wire = text + "\r\n";
    TARNIK_TRY(send_all(fd_.fd, wire.data(), wire.size()));
    return read_reply();
  }

 private:
  static bool isdigit3(const std::string& s) {
    return std::isdigit(static_cast<unsigned char>(s[0])) && std::isdigit(static_cast<unsigned char>(s[1])) &&
           std::isdigit(static_cast<unsigned char>(s[2]));
  }

  Result<std::string> read_line() {
    for (;;) {
      auto nl = buf_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      if (buf_.size() > 64 * 1024) return err("sunucu yanıtı çok uzun");
      char tmp[4096];
      ssize_t n = ::recv(fd_.fd, tmp, sizeof tmp, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        return err(errno == EAGAIN || errno == EWOULDBLOCK ? "sunucu yanıt vermedi (zaman aşımı)"
                                                           : errno_text(errno));
      }
      if (n == 0) return err("sunucu bağlantıyı kapattı");
      buf_.append(tmp, static_cast<std::size_t>(n));
    }
  }

  Fd fd_;
  std::string buf_;
};

bool has_line_break(const std::string& s) {
  return s.find_first_of("\r\n") != std::string::npos || s.find('\0') != std::string::npos;
}

// The data connection's port from an EPSV (229) or PASV (227) reply; the host is always the
// control connection's peer, so a server cannot point the upload elsewhere.
std::optional<std::string> epsv_port(const std::string& line) {
  auto open = line.find('(');
  if (open == std::string::npos || open + 4 > line.size()) return std::nullopt;
  char d = line[open + 1];
  if (line[open + 2] != d || line[open + 3] != d) return std::nullopt;
  auto end = line.find(d, open + 4);
  if (end == std::string::npos) return std::nullopt;
  std::string port = line.substr(open + 4, end - open - 4);
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return port;
}

std::optional<std::string> pasv_port(const std::string& line) {
  auto open = line.find('(');
  auto close = line.find(')', open == std::string::npos ? 0 : open);
  std::string inner;
  if (open != std::string::npos && close != std::string::npos) {
    inner = line.substr(open + 1, close - open - 1);
  } else {
    auto digit = line.find_first_of("0123456789", 4);
    if (digit == std::string::npos) return std::nullopt;
    inner = line.substr(digit);
  }
  int v[6];
  if (std::sscanf(inner.c_str(), "%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
    return std::nullopt;
  if (v[4] < 0 || v[4] > 255 || v[5] < 0 || v[5] > 255) return std::nullopt;
  return std::to_string(v[4] * 256 + v[5]);
}

std::string peer_host(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
  char host[NI_MAXHOST];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&ss), len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
    return {};
  return host;
}

Result<std::string> read_whole(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return err(errno_text(errno ? errno : ENOENT));
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return err(errno_text(errno ? errno : EIO));
  return ss.str();
}

}  // namespace

Status ftp_upload_to_port(const std::string& host, const std::string& port, const std::string& user,
                          const std::string& pass, const std::filesystem::path& file) {
  auto sock = dial(host, port);
  if (!sock) return err("FTP Bağlantı Hatası: " + sock.error());
  Control ctl(std::move(sock).value());
  auto greet = ctl.read_reply();
  if (!greet) return err("FTP Bağlantı Hatası: " + greet.error());
  if (greet->code / 100 != 2) return err("FTP Bağlantı Hatası: " + greet->line);

  // A line break would end the command early and start one of the sender's choosing.
  if (has_line_break(user) || has_line_break(pass))
    return err("FTP Giriş Hatası: kullanıcı adı veya şifre satır sonu içeremez");
  auto u = ctl.command("USER " + user);
  if (!u) return err("FTP Giriş Hatası: " + u.error());
  if (u->code == 331 || u->code == 332) {
    auto p = ctl.command("PASS " + pass);
    if (!p) return err("FTP Giriş Hatası: " + p.error());
    if (p->code / 100 != 2) return err("FTP Giriş Hatası: " + p->line);
  } else if (u->code / 100 != 2) {
    return err("FTP Giriş Hatası: " + u->line);
  }

  auto bytes = read_whole(file);
  if (!bytes) return std::move(bytes).take_error();
  const std::string name = file.filename().string();

  auto stor = [&]() -> Status {
    // Binary, so the stored file equals the copy byte for byte.
    auto t = ctl.command("TYPE I");
    if (!t) return std::move(t).take_error();
    if (t->code / 100 != 2) return err(t->line);
    std::optional<std::string> data_port;
    auto e = ctl.command("EPSV");
    if (!e) return std::move(e).take_error();
    if (e->code == 229) data_port = epsv_port(e->line);
    if (!data_port) {
      auto p = ctl.command("PASV");
      if (!p) return std::move(p).take_error();
      if (p->code != 227) return err(p->line);
      data_port = pasv_port(p->line);
      if (!data_port) return err("geçersiz PASV yanıtı: " + p->line);
    }
    auto data = dial(peer_host(ctl.fd()), *data_port);
    if (!data) return std::move(data).take_error();
    auto s = ctl.command("STOR " + name);
    if (!s) return std::move(s).take_error();
    if (s->code != 150 && s->code != 125) return err(s->line);
    auto sent = send_all(data->fd, bytes->data(), bytes->size());
    data->reset();
    if (!sent) return sent;
    auto done = ctl.read_reply();
    if (!done) return std::move(done).take_error();
    if (done->code / 100 != 2) return err(done->line);
    return {};
  }();
  if (!stor) return err("FTP Yükleme Hatası: " + stor.error());
  (void)ctl.command("QUIT");
  return {};
}

Status ftp_upload(const std::string& host, const std::string& user, const std::string& pass,
                  const std::filesystem::path& file) {
  return ftp_upload_to_port(host, "21", user, pass, file);
}

}  // namespace tarnik::backup
