// A card payment against a loopback terminal on 127.0.0.2 that answers at once and keeps the
// connection open after its reply (it closes only when the client does), one brand form per
// case. Each iteration is one `PosService::pay`: connect, the sale message, the reply read to
// its end and judged. The terminal's own time is nil, so the figure is what the client adds.
// `p50_ms`/`p90_ms` are the median and the 90th percentile of the payments.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "hardware/pos_service.h"

using namespace tarnik;

namespace {

std::string frame(const std::string& body) {
  std::string f;
  f += '\x02';
  f += static_cast<char>((body.size() >> 8) & 0xFF);
  f += static_cast<char>(body.size() & 0xFF);
  f += body;
  f += '\x03';
  unsigned char x = 0;
  for (std::size_t i = 1; i < f.size(); ++i) x ^= static_cast<unsigned char>(f[i]);
  f += static_cast<char>(x);
  return f;
}

// Serves one connection at a time: reads the request, writes the reply, then reads on until
// the client closes.
class HoldingTerminal {
 public:
  explicit HoldingTerminal(std::string reply) : reply_(std::move(reply)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0) {
      std::cerr << "the terminal cannot listen on 127.0.0.2\n";
      std::exit(1);
    }
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~HoldingTerminal() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      char buf[4096];
      if (::recv(c, buf, sizeof buf, 0) > 0) (void)!::send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      while (::recv(c, buf, sizeof buf, 0) > 0) {
      }
      ::close(c);
    }
  }
  std::string reply_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Form {
  const char* brand;
  std::string reply;
};

const Form kForms[] = {
    {"GENERIC", "APPROVED\r\n"},          // 0: the line at its line feed
    {"INGENICO", R"({"Success":true})"},  // 1: a whole JSON value
    {"INPOS", frame("APPROVED")},         // 2: a frame by its length
    {"GENERIC", "APPROVED"},              // 3: no end of its own: the quiet
};

void BM_card_payment_held_open(benchmark::State& state) {
  const Form& form = kForms[state.range(0)];
  HoldingTerminal term(form.reply);
  hardware::PosService pos;
  pos.update_config(hardware::PosConfig{"127.0.0.2", term.port(), form.brand, true});
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const hardware::PosVerdict v = pos.pay(84.05, "CREDIT_CARD");
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!v.approved()) {
      state.SkipWithError(("no approval: " + v.text).c_str());
      break;
    }
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
  }
  state.SetLabel(form.brand);
}

BENCHMARK(BM_card_payment_held_open)
    ->ArgName("form")
    ->DenseRange(0, 2)
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_card_payment_held_open)
    ->ArgName("form")
    ->Arg(3)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
