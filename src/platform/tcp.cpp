/*
 * Turns numeric address text into a socket address, connects to it within a time limit and moves
 * bytes over the connection. connect works on a non-blocking socket but hands it out blocking, so
 * send_all and recv_once wait as long as the socket time-outs let them, and without limit while
 * none is set. recv_within keeps a deadline of its own through poll. Failures carry the strerror
 * text; the send and receive calls can also pass out the errno, which tells a time-out from a
 * broken connection.
 */
#include "platform/tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace tarnik::platform {
namespace {

// At most 5 digits keeps the sum at or below 99999, so it cannot overflow before the range check:
// "65535" passes, "65536" fails. 0 is accepted, and port is left alone on failure.
bool parse_port(std::string_view s, std::uint16_t& port) {
  if (s.empty() || s.size() > 5) return false;
  unsigned v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > 65535) return false;
  port = static_cast<std::uint16_t>(v);
  return true;
}

std::string sys_text(int e) { return std::strerror(e); }

}  // namespace

Result<SocketAddress> parse_numeric_sockaddr(std::string_view text) {
  SocketAddress a;
  std::uint16_t port = 0;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    // The length is tested before text[close + 1] is read. "[fe80::1%2]:443" has close at 10 and
    // host "fe80::1%2", which the scope step cuts to "fe80::1" with scope 2.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return err(kBadSocketAddress);
    }
    if (!parse_port(text.substr(close + 2), port)) return err(kBadSocketAddress);
    std::string host(text.substr(1, close - 1));
    std::uint32_t scope = 0;
    if (const auto pct = host.find('%'); pct != std::string::npos) {
      const std::string digits = host.substr(pct + 1);
      // The scope must be a number, not an interface name. Ten digits can exceed 32 bits, hence
      // the 64-bit sum: 4294967295 passes, 4294967296 fails.
      if (digits.empty() || digits.size() > 10) return err(kBadSocketAddress);
      std::uint64_t v = 0;
      for (char c : digits) {
        if (c < '0' || c > '9') return err(kBadSocketAddress);
        v = v * 10 + static_cast<unsigned>(c - '0');
      }
      if (v > 0xFFFFFFFFull) return err(kBadSocketAddress);
      scope = static_cast<std::uint32_t>(v);
      host.resize(pct);
    }
    auto* sa = reinterpret_cast<sockaddr_in6*>(&a.storage);
    if (::inet_pton(AF_INET6, host.c_str(), &sa->sin6_addr) != 1) return err(kBadSocketAddress);
    sa->sin6_family = AF_INET6;
    sa->sin6_port = htons(port);
    sa->sin6_scope_id = scope;
    a.length = sizeof(sockaddr_in6);
    return a;
  }
  // IPv6 without brackets gets this far but fails: "::1:80" splits into "::1" and "80", and
  // inet_pton refuses "::1" as IPv4.
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos || !parse_port(text.substr(colon + 1), port))
    return err(kBadSocketAddress);
  const std::string host(text.substr(0, colon));
  auto* sa = reinterpret_cast<sockaddr_in*>(&a.storage);
  if (::inet_pton(AF_INET, host.c_str(), &sa->sin_addr) != 1) return err(kBadSocketAddress);
  sa->sin_family = AF_INET;
  sa->sin_port = htons(port);
  a.length = sizeof(sockaddr_in);
  return a;
}

Result<TcpStream> TcpStream::connect(const SocketAddress& addr, int timeout_ms) {
  const int fd = ::socket(addr.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return err(sys_text(errno));
  // The stream owns fd from here, so each error return below closes it.
  TcpStream s(fd);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr.storage), addr.length) != 0) {
    if (errno != EINPROGRESS) return err(sys_text(errno));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
              .count();
      // The cast truncates, so less than 1 ms left counts as timed out. The deadline is fixed, so
      // signals do not stretch the limit.
      if (left <= 0) return err(sys_text(ETIMEDOUT));
      pollfd p{fd, POLLOUT, 0};
      const int r = ::poll(&p, 1, static_cast<int>(left));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return err(sys_text(errno));
      if (r == 0) return err(sys_text(ETIMEDOUT));
      break;
    }
    int so = 0;
    socklen_t len = sizeof so;
    // A socket turns writable when the connect fails too; SO_ERROR tells which it was.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so, &len) != 0) return err(sys_text(errno));
    if (so != 0) return err(sys_text(so));
  }
  // Back to blocking: reads and writes are bounded by the socket time-outs.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return s;
}

namespace {
bool set_timeout(int fd, int option, int ms) {
  timeval tv{};
  // 2500 ms becomes 2 s and 500000 us; 0 turns the time-out off.
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}
}  // namespace

bool TcpStream::set_recv_timeout(int ms) { return set_timeout(fd_.get(), SO_RCVTIMEO, ms); }
bool TcpStream::set_send_timeout(int ms) { return set_timeout(fd_.get(), SO_SNDTIMEO, ms); }

Status TcpStream::send_all(std::string_view data, int* err_no) {
  std::size_t done = 0;
  while (done < data.size()) {
    // send may take only part of the data. The send time-out bounds each send, not the whole, and
    // a failure does not tell how much had gone out.
    const ssize_t n = ::send(fd_.get(), data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (err_no) *err_no = errno;
      return err(sys_text(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Result<std::string> TcpStream::recv_once(std::size_t max, int* err_no) {
  std::string buf(max, '\0');
  for (;;) {
    const ssize_t n = ::recv(fd_.get(), buf.data(), max, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (err_no) *err_no = errno;
      return err(sys_text(errno));
    }
    buf.resize(static_cast<std::size_t>(n));
    return buf;
  }
}

Result<std::string> TcpStream::recv_within(std::size_t max, int timeout_ms, int* err_no) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string buf(max, '\0');
  for (;;) {
    // Rounded up: a wait is never cut short.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{fd_.get(), POLLIN, 0};
    // Clamped at 0 because poll waits without end on a negative time-out. It still looks once, so
    // bytes already there are returned even for a timeout_ms of 0.
    const int r = ::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      if (err_no) *err_no = errno;
      return err(sys_text(errno));
    }
    if (r == 0) {
      if (err_no) *err_no = EAGAIN;
      return err(sys_text(EAGAIN));
    }
    // Readable (or hung up): this recv does not block; a wake-up without data polls again.
    const ssize_t n = ::recv(fd_.get(), buf.data(), max, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n < 0) {
      if (err_no) *err_no = errno;
      return err(sys_text(errno));
    }
    buf.resize(static_cast<std::size_t>(n));
    return buf;
  }
}

}  // namespace tarnik::platform
