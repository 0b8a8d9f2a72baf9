// A card payment against a loopback terminal on 127.0.0.2 that answers at once and keeps the
// connection open after its reply (it closes only when the client does), one brand form per
// case. Each iteration is one `PosService::pay`: connect, the sale message, the reply read to
// its end and judged. The terminal's own time is nil, so the figure is what the client adds.
// `p50_ms`/`p90_ms` are the median and the 90th percentile of the payments.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "hardware/pos_service.h"
#include "support/held_terminal.h"

using namespace tarnik;

namespace {

using test::frame;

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
  test::HeldTerminal term(form.reply);
  if (!term.ok()) {
    std::cerr << "the terminal cannot listen on 127.0.0.2\n";
    std::exit(1);
  }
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
