// A payment terminal on loopback that takes a payment's request and keeps the connection.
// Without the test framework, so that the benchmarks use it too.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace tarnik::test {

// An INPOS/PROFILO frame around a body: STX, the body's length high byte first, the body, ETX
// and the exclusive-or of all but STX. Written here from the brands' form, not taken from the
// program, so a test of the program's frames checks them against it.
inline std::string frame(const std::string& body) {
  std::string f = "\x02";
  f += static_cast<char>((body.size() >> 8) & 0xFF);
  f += static_cast<char>(body.size() & 0xFF);
  f += body + "\x03";
  unsigned char x = 0;
  for (std::size_t i = 1; i < f.size(); ++i) x ^= static_cast<unsigned char>(f[i]);
  return f + static_cast<char>(x);
}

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
