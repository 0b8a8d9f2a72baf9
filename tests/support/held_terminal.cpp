/*
 * Plays a payment terminal over TCP for one client at a time. The constructor binds a port the
 * kernel picks and starts a thread on serve(), which takes a request, sends any reply and drains
 * the connection. Its waits go through readable(), whose 50 ms polls let stop_ end the thread
 * before the destructor closes the listening socket.
 */
#include "support/held_terminal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnik::test {

HeldTerminal::HeldTerminal(std::string reply) : reply_(std::move(reply)) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
  int one = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  socklen_t len = sizeof a;
  ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(fd_, 16) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0;
  port_ = ntohs(a.sin_port);
  if (ok_) thread_ = std::thread([this] { serve(); });
}

HeldTerminal::~HeldTerminal() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

bool HeldTerminal::readable(int fd) const {
  while (!stop_) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) return true;
  }
  return false;
}

void HeldTerminal::serve() {
  while (readable(fd_)) {
    const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    char buf[4096];
    if (readable(c) && ::recv(c, buf, sizeof buf, 0) > 0) {
      requested_ = true;
      // MSG_NOSIGNAL keeps a client that has already gone from ending the process with SIGPIPE.
      if (!reply_.empty()) (void)!::send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      while (readable(c) && ::recv(c, buf, sizeof buf, 0) > 0) {
      }
    }
    ::close(c);
  }
}

}  // namespace tarnik::test
