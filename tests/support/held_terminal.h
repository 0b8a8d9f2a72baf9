// A payment terminal on loopback that takes a payment's request and keeps the connection.
// Without the test framework, so that the benchmarks use it too.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace tarnik::test {

// Listens on 127.0.0.2 (a loopback address of its own, as a shop's terminal has one) and serves
// one connection at a time: reads the request, writes `reply` (with none it never answers),
// then holds the connection until the client closes it or the terminal goes.
class HeldTerminal {
 public:
  explicit HeldTerminal(std::string reply = {});
  ~HeldTerminal();
  HeldTerminal(const HeldTerminal&) = delete;
  HeldTerminal& operator=(const HeldTerminal&) = delete;

  // Whether it listens.
  bool ok() const { return ok_; }
  std::uint16_t port() const { return port_; }
  // Whether a request has come.
  bool requested() const { return requested_; }

 private:
  void serve();
  // Waits for `fd` to be readable, as long as the terminal lives.
  bool readable(int fd) const;

  std::string reply_;
  int fd_ = -1;
  bool ok_ = false;
  std::uint16_t port_ = 0;
  std::atomic<bool> requested_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tarnik::test
