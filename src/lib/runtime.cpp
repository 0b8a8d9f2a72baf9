#include "lib/runtime.h"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "util/panic.h"

namespace tarnik::runtime {

namespace {
std::mutex g_mu;
std::unique_ptr<asio::thread_pool> g_pool;
// Pools whose tasks a shutdown left at work: reachable, never destroyed, since destroying one
// would join them.
std::vector<std::unique_ptr<asio::thread_pool>>* g_left = nullptr;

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

bool idle() {
  std::lock_guard l(g_mu);
  return !g_pool && !g_left;
}

bool shutdown(std::chrono::steady_clock::time_point until) {
  std::unique_ptr<asio::thread_pool> p;
  {
    std::lock_guard l(g_mu);
    p = std::move(g_pool);
  }
  if (!p) return true;
  p->stop();
  if (until == std::chrono::steady_clock::time_point::max()) {
    p->join();
    return true;
  }
  // asio's join has no time limit: a thread of its own joins, and is waited for until `until`.
  struct Joined {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
  };
  auto joined = std::make_shared<Joined>();
  asio::thread_pool* workers = p.get();
  std::thread joiner([workers, joined] {
    workers->join();
    std::lock_guard l(joined->mu);
    joined->done = true;
    joined->cv.notify_all();
  });
  std::unique_lock l(joined->mu);
  if (joined->cv.wait_until(l, until, [&] { return joined->done; })) {
    l.unlock();
    joiner.join();
    return true;
  }
  {
    std::lock_guard g(g_mu);
    if (!g_left) g_left = new std::vector<std::unique_ptr<asio::thread_pool>>();
    g_left->push_back(std::move(p));
  }
  joiner.detach();
  return false;
}

}  // namespace tarnik::runtime
