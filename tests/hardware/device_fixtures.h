// Real peers for the device tests: pseudo-terminals, loopback TCP sinks and scripted
// terminals, stub programs first on PATH, and a thread-safe recording host.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.h"
#include "support/support.h"

namespace tarnik::test {

// Hex text of bytes, "1b 40 ..." for readable failures.
inline std::string hex(std::string_view s) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A pseudo-terminal: the program opens the slave path, the test reads and writes the master.
class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master_);
    ::unlockpt(master_);
    path_ = ::ptsname(master_);
  }
  ~Pty() { close_master(); }
  const std::string& path() const { return path_; }
  void write(std::string_view bytes) { (void)!::write(master_, bytes.data(), bytes.size()); }
  // Reads until `quiet_ms` pass without a byte (or `total_ms` in all).
  std::string read_until_quiet(int quiet_ms = 300, int total_ms = 5000) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(total_ms);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, quiet_ms) <= 0) break;
      char buf[4096];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  void close_master() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string path_;
};

// A listening TCP socket on a loopback address; port 0 picks a free one.
class Listener {
 public:
  Listener(const std::string& ip, int port, int backlog = 16, int rcvbuf = 0) {
    const bool v6 = ip.find(':') != std::string::npos;
    fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (rcvbuf) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_storage ss{};
    socklen_t len;
    if (v6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
      a->sin6_family = AF_INET6;
      a->sin6_port = htons(static_cast<uint16_t>(port));
      ::inet_pton(AF_INET6, ip.c_str(), &a->sin6_addr);
      len = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&ss);
      a->sin_family = AF_INET;
      a->sin_port = htons(static_cast<uint16_t>(port));
      ::inet_pton(AF_INET, ip.c_str(), &a->sin_addr);
      len = sizeof *a;
    }
    ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&ss), len) == 0 && ::listen(fd_, backlog) == 0;
    socklen_t l = sizeof ss;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &l);
    port_ = v6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port)
               : ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  }
  ~Listener() { ::close(fd_); }
  bool ok() const { return ok_; }
  int port() const { return port_; }
  // Waits up to ms for a connection; -1 when none came.
  int accept(int ms = 30000) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  bool ok_ = false;
};

// Reads a connection until EOF (or ms pass).
inline std::string read_all(int fd, int ms = 30000) {
  std::string out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// A sink printer in a thread: accepts one connection and keeps everything it reads.
class SinkPrinter {
 public:
  SinkPrinter(const std::string& ip, int port) : listener_(ip, port) {
    thread_ = std::thread([this] {
      const int c = listener_.accept();
      if (c < 0) return;
      bytes_ = read_all(c);
      ::close(c);
      got_ = true;
    });
  }
  ~SinkPrinter() {
    if (thread_.joinable()) thread_.join();
  }
  bool ok() const { return listener_.ok(); }
  int port() const { return listener_.port(); }
  // Waits for the connection to end and answers what came.
  std::string bytes() {
    if (thread_.joinable()) thread_.join();
    return bytes_;
  }
  bool connected() {
    if (thread_.joinable()) thread_.join();
    return got_;
  }

 private:
  Listener listener_;
  std::string bytes_;
  bool got_ = false;
  std::thread thread_;
};

// A directory of stub programs put first on PATH while the object lives.
class StubPath {
 public:
  StubPath() : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", (dir_.path().string() + ":" + old_).c_str(), 1);
  }
  ~StubPath() { ::setenv("PATH", old_.c_str(), 1); }
  // A shell script named `name`; it runs with the test's environment.
  void add(const std::string& name, const std::string& body) {
    const auto p = dir_.path() / name;
    std::ofstream(p) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
  }
  const std::filesystem::path& dir() const { return dir_.path(); }
  // PATH without the stubs nor the system's programs.
  void hide_all() { ::setenv("PATH", (dir_.path() / "none").c_str(), 1); }
  // PATH with the stubs alone: a program without a stub is missing (stubs name the system's
  // programs they use by their full path).
  void stubs_only() { ::setenv("PATH", dir_.path().c_str(), 1); }

 private:
  TempDir dir_;
  std::string old_;
};

// Sets TMPDIR to a fresh folder while the object lives.
class ScratchTmp {
 public:
  ScratchTmp() : old_(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "") {
    ::setenv("TMPDIR", dir_.path().c_str(), 1);
  }
  ~ScratchTmp() {
    if (old_.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", old_.c_str(), 1);
    }
  }
  const std::filesystem::path& path() const { return dir_.path(); }
  // The names of whatever is in the folder.
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      out.push_back(e.path().filename().string());
    return out;
  }

 private:
  TempDir dir_;
  std::string old_;
};

// Records every event from any thread.
class RecordingHost : public shell::Host {
 public:
  void deliver_event(const std::string& e, const std::string& p) override {
    std::lock_guard l(mu_);
    events_.emplace_back(e, p);
    cv_.notify_all();
  }
  void exit(int) override {}
  void restart() override {}
  void focus_main_window() override {}
  std::optional<OJson> window_query(std::string_view, const Json&) override { return std::nullopt; }

  std::vector<std::pair<std::string, std::string>> events() {
    std::lock_guard l(mu_);
    return events_;
  }
  // Waits until at least n events came.
  bool wait_for(std::size_t n, int ms = 30000) {
    std::unique_lock l(mu_);
    return cv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return events_.size() >= n; });
  }
  void clear() {
    std::lock_guard l(mu_);
    events_.clear();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, std::string>> events_;
};

}  // namespace tarnik::test
