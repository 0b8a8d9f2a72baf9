#include "lib/runtime.h"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "util/panic.h"

namespace tarnik::runtime {

namespace {
std::mutex g_mu;
std::unique_ptr<asio::thread_pool> g_pool;

asio::thread_pool& pool() {
  std::lock_guard l(g_mu);
  if (!g_pool) {
    // Background loops sleep on timers, not threads, so a small pool suffices; keep at least
    // four so a slow device task never starves the rest.
    unsigned n = std::max(4u, std::thread::hardware_concurrency());
    g_pool = std::make_unique<asio::thread_pool>(n);
  }
  return *g_pool;
}
}  // namespace

asio::any_io_executor executor() { return pool().get_executor(); }

void spawn(std::function<void()> fn) {
  asio::post(pool(), [fn = std::move(fn)]() noexcept {
    try {
      fn();
    } catch (const std::exception& e) {
      report_panic(&e);
    } catch (...) {
      report_panic(nullptr);
    }
  });
}

void shutdown() {
  std::unique_ptr<asio::thread_pool> p;
  {
    std::lock_guard l(g_mu);
    p = std::move(g_pool);
  }
  if (p) {
    p->stop();
    p->join();
  }
}

}  // namespace tarnik::runtime
