// tarnik-devhost [--port N] [--token T] [--payment-reply-ms MS] [--store-busy-wait-ms MS]: the
// program's core without a window, served over loopback HTTP for the browser tests, front-end
// work and benchmarks. Not installed. --payment-reply-ms shortens the payment terminal's bound
// for a sale's reply (90 s) for the browser test that waits it out; --store-busy-wait-ms
// lengthens the store's wait for another program's write lock (5 s), so a test that holds the
// lock decides how long a save waits. The window has no such options.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "lib/app.h"
#include "shell/shell.h"
#include "util/panic.h"

namespace {

int usage(const char* why) {
  std::fprintf(stderr,
               "tarnik-devhost: %s\nusage: tarnik-devhost [--port N] [--token T] [--payment-reply-ms MS] "
               "[--store-busy-wait-ms MS]\n",
               why);
  return 2;
}

// A decimal number from `low` to `high`.
bool parse_number(std::string_view text, int low, int high, int& out) {
  if (text.empty() || text.size() > 9) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return false;
  out = v;
  return true;
}

// The token travels in a header and a query parameter: keep it to characters that need no
// escaping in either.
bool token_usable(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t) {
    bool ok =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  tarnik::shell::unblock_quit_signals();
  tarnik::shell::DevhostOptions opts;
  tarnik::BuildOptions build;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if ((a == "--port" || a == "--token" || a == "--payment-reply-ms" || a == "--store-busy-wait-ms") &&
        i + 1 >= argc) {
      return usage("missing value");
    }
    if (a == "--port") {
      if (!parse_number(argv[++i], 0, 65535, opts.port))
        return usage("--port takes a number from 0 to 65535");
    } else if (a == "--payment-reply-ms") {
      const int longest = tarnik::hardware::PosTimeouts{}.payment_reply_ms;
      if (!parse_number(argv[++i], 1, longest, build.pos_timeouts.payment_reply_ms)) {
        return usage(("--payment-reply-ms takes a number from 1 to " + std::to_string(longest)).c_str());
      }
    } else if (a == "--store-busy-wait-ms") {
      constexpr int kLongest = 600'000;
      if (!parse_number(argv[++i], 1, kLongest, build.store_busy_wait_ms)) {
        return usage(("--store-busy-wait-ms takes a number from 1 to " + std::to_string(kLongest)).c_str());
      }
    } else if (a == "--token") {
      opts.token = argv[++i];
      if (!token_usable(opts.token)) return usage("--token takes letters, digits, '-' and '_'");
    } else {
      return usage("unknown argument");
    }
  }

  // No window here: a fatal error is told on stderr only.
  tarnik::set_panic_hook([](const tarnik::PanicInfo& info) {
    std::fprintf(stderr, "tarnik-devhost: fatal error: %s\n", tarnik::describe_panic(info).c_str());
  });
  try {
    // The exit hook of build_app closes the store before run_devhost answers.
    tarnik::shell::Context ctx = tarnik::build_context_on_thread();
    auto r = tarnik::shell::run_devhost(tarnik::build_app(build), std::move(ctx), opts);
    if (!r) {
      std::fprintf(stderr, "tarnik-devhost: %s\n", r.error().c_str());
      return tarnik::end_with(1);
    }
    return tarnik::end_with(*r);
  } catch (const std::exception& e) {
    tarnik::report_panic(&e);
    return 101;
  }
}
