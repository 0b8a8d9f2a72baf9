// The program's quit in the real window: the real application (build_app) with a page of the
// test's own, a card payment held by a loopback terminal on 127.0.0.2, then SIGTERM. The
// desktop smoke test runs it under Xvfb; elsewhere it is skipped.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app_context/app_context.h"
#include "app_context/services.h"
#include "app_settings/app_settings.h"
#include "db/database.h"
#include "lib/app.h"
#include "shell/shell.h"
#include "support/store.h"
#include "support/support.h"

namespace tarnik {
namespace {

using namespace std::chrono_literals;

bool desktop_tests_enabled() { return std::getenv("DISPLAY") && std::getenv("TARNIK_DESKTOP_TESTS"); }

// A terminal that takes one payment's request and never answers while the test runs.
class HoldingTerminal {
 public:
  HoldingTerminal() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
    socklen_t len = sizeof a;
    ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(fd_, 4) == 0 &&
          ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        char buf[4096];
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 5000) > 0 && ::recv(c, buf, sizeof buf, 0) > 0) requested_ = true;
        while (!stop_) std::this_thread::sleep_for(10ms);  // holds the payment
        ::close(c);
      }
    });
  }
  ~HoldingTerminal() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  HoldingTerminal(const HoldingTerminal&) = delete;
  HoldingTerminal& operator=(const HoldingTerminal&) = delete;
  bool ok() const { return ok_; }
  std::uint16_t port() const { return port_; }
  bool requested() const { return requested_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
  std::uint16_t port_ = 0;
  std::atomic<bool> requested_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class TestPage : public shell::AssetProvider {
 public:
  explicit TestPage(std::string html) : html_(std::move(html)) {}
  std::optional<shell::Asset> get(std::string_view path) const override {
    if (path != "/index.html") return std::nullopt;
    return shell::Asset{"/index.html", "text/html", html_};
  }
  std::vector<std::string> keys() const override { return {"/index.html"}; }
  std::vector<std::string> csp_hashes(std::string_view) const override { return {}; }

 private:
  std::string html_;
};

constexpr const char* kPayingPage = R"HTML(<!doctype html>
<html><head><meta charset="UTF-8"></head><body><script>
"use strict";
const item = { product_id: "P1", quantity: 2, unit_price: 12.5, tax_amount: 2.27, total_price: 25 };
window.__tarnik_ipc.invoke("start_payment", { sale: { branch_id: "main", user_id: "admin", customer_id: null,
  items: [item], total_amount: 25, discount_amount: 0, payment_method: "CREDIT_CARD" } });
</script></body></html>)HTML";

TEST(DesktopBridge, a_quit_while_the_terminal_holds_a_payment_ends_in_time_and_leaves_it_asked_in_the_file) {
  if (!desktop_tests_enabled()) GTEST_SKIP() << "run by the desktop smoke test, under Xvfb";
  test::TempDir dir;
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  HoldingTerminal terminal;
  ASSERT_TRUE(terminal.ok());

  shell::Context ctx = app_context::build_context(app_context::embedded_assets());
  const auto data = dir.path() / ctx.config.identifier;
  const auto store = data / "tarnik.db";
  {
    // The terminal's address in the settings, as the hardware tab saves it.
    auto opened = db::Database::init_database(data, app_context::service_config().initial_admin_password);
    ASSERT_TRUE(opened) << opened.error();
    auto settings = opened->get_app_settings();
    ASSERT_TRUE(settings) << settings.error();
    settings->pos_enabled = true;
    settings->pos_ip = "127.0.0.2";
    settings->pos_port = terminal.port();
    ASSERT_TRUE(opened->save_app_settings(*settings));
  }
  ctx.assets = std::make_shared<TestPage>(kPayingPage);

  // SIGTERM once the terminal holds the payment (or after a minute, to end a stuck test).
  std::atomic<bool> done{false};
  std::chrono::steady_clock::time_point sent{};
  std::thread quitter([&] {
    for (int i = 0; i < 6000 && !done && !terminal.requested(); ++i) std::this_thread::sleep_for(10ms);
    sent = std::chrono::steady_clock::now();
    ::kill(::getpid(), SIGTERM);
  });
  auto code = shell::run_window(build_app(), std::move(ctx));
  const auto ended = std::chrono::steady_clock::now();
  done = true;
  quitter.join();
  const auto took = ended - sent;

  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0);
  ASSERT_TRUE(terminal.requested()) << "the terminal never got the payment";
  std::fprintf(stderr, "quit with a held payment: %lld ms\n",
               static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_LT(took, 5s);
  // The file alone holds the payment, still asked: the log was folded in and is gone.
  EXPECT_EQ(test::file_rows(store, "SELECT state, outcome, sale_id FROM payments"), "asked|<null>|<null>\n");
  std::error_code ec;
  EXPECT_EQ(std::filesystem::exists(data / "tarnik.db-wal", ec)
                ? std::filesystem::file_size(data / "tarnik.db-wal")
                : 0u,
            0u);

  // The next start (the same set-up, no window) reports it asked with no verdict.
  auto again = build_app().build(app_context::build_context(app_context::embedded_assets()), nullptr,
                                 /*run_start_hooks=*/false);
  ASSERT_TRUE(again);
  auto open = test::call(*again, "get_open_payment");
  ASSERT_TRUE(open.ok) << open.json;
  const Json view = open.value();
  EXPECT_EQ(view.value("state", ""), "asked") << open.json;
  EXPECT_FALSE(view.value("waiting", true)) << open.json;
  EXPECT_TRUE(view["outcome"].is_null()) << open.json;
  again->end_of_program();
}

}  // namespace
}  // namespace tarnik
