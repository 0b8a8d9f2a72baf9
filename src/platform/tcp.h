// TCP clients over POSIX sockets: numeric addresses only (no DNS), connects bounded by poll,
// writes with MSG_NOSIGNAL so a peer that hangs up gives EPIPE instead of killing the process.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/handles.h"
#include "util/result.h"

namespace tarnik::platform {

inline constexpr const char* kBadSocketAddress = "invalid socket address syntax";

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// "a.b.c.d:port" or "[v6]:port" / "[v6%scope]:port"; anything else fails kBadSocketAddress.
Result<SocketAddress> parse_numeric_sockaddr(std::string_view text);

// A connected socket, closed when it goes away.
class TcpStream {
 public:
  TcpStream() = default;
  explicit TcpStream(int fd) : fd_(fd) {}

  // Connects within timeout_ms; the error is the system's text.
  static Result<TcpStream> connect(const SocketAddress& addr, int timeout_ms);

  bool is_open() const { return static_cast<bool>(fd_); }
  void close() { fd_.reset(); }
  // SO_RCVTIMEO / SO_SNDTIMEO; false when the option could not be set.
  bool set_recv_timeout(int ms);
  bool set_send_timeout(int ms);
  // Writes everything, repeating on EINTR. On failure *err_no holds the errno.
  Status send_all(std::string_view data, int* err_no = nullptr);

  // One recv of at most `max` bytes: ok with the bytes ("" when the peer closed), or the
  // system's text with *err_no set (EAGAIN/EWOULDBLOCK when the receive time-out passed).
  Result<std::string> recv_once(std::size_t max, int* err_no = nullptr);
  // The same, waiting at most timeout_ms for the first byte whatever the receive time-out
  // (EAGAIN when it passed).
  Result<std::string> recv_within(std::size_t max, int timeout_ms, int* err_no = nullptr);

 private:
  UniqueFd fd_;
};

}  // namespace tarnik::platform
