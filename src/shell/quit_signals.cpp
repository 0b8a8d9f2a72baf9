// The quit signals reach a plain handler, which only notes the first one's arrival and posts a
// semaphore (both safe in a signal handler); a thread that lives as long as the process waits
// on it and hands the signal to the run of a host under way.
#include "shell/quit_signals.h"

#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>

#include "shell/shell.h"

namespace tarnik::shell {

void unblock_quit_signals() {
  sigset_t quit;
  sigemptyset(&quit);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&quit, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &quit, nullptr);
}

namespace {

// The executable's pre-initialisers run before any shared library's initialiser, and WebKit's
// starts its allocator's scavenger thread as the library loads, long before main: a thread
// started there would keep a parent's blocked mask for the process's life. main still calls
// unblock_quit_signals itself, which costs nothing and keeps the order plain to read.
void unblock_at_load(int, char**, char**) { unblock_quit_signals(); }
[[gnu::used, gnu::section(".preinit_array")]] void (*unblock_at_load_entry)(int, char**,
                                                                            char**) = unblock_at_load;

}  // namespace

}  // namespace tarnik::shell

namespace tarnik::shell::detail {

using Clock = std::chrono::steady_clock;

struct QuitSignals::Run {
  QuitBound& bound;
  std::function<void()> end_loop;
  Clock::time_point since;
  // Under run_mu.
  std::function<void()> end_here;
  std::optional<Clock::time_point> entered;
  bool back = false;
  bool taken = false;  // end_here runs the quit
};

namespace {

// The run of a host under way, if any.
std::mutex run_mu;
std::condition_variable run_cv;
QuitSignals::Run* current = nullptr;

// Set by the first quit signal of a run, with its arrival on the monotonic clock (the one
// std::chrono::steady_clock reads).
std::atomic<bool> signal_taken{false};
std::atomic<std::int64_t> signal_arrived_ns{0};
sem_t signal_came;
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<std::int64_t>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

extern "C" void on_quit_signal(int) {
  const int saved = errno;
  if (!signal_taken.exchange(true)) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    signal_arrived_ns.store(std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec);
    ::sem_post(&signal_came);
  }
  errno = saved;
}

// After the loop was asked to end: waits for it to come back, or takes the quit once the grace
// has passed. The run may end meanwhile.
void follow(QuitSignals::Run* run, Clock::time_point arrived) {
  std::function<void()> end_here;
  {
    std::unique_lock l(run_mu);
    for (;;) {
      if (current != run || run->back) return;
      if (run->end_here && run->entered) {
        const auto due = std::max(arrived, *run->entered) + QuitSignals::kLoopGrace;
        if (Clock::now() >= due) break;
        run_cv.wait_until(l, due);
      } else {
        run_cv.wait(l);
      }
    }
    run->taken = true;
    end_here = run->end_here;
  }
  static constexpr char kText[] =
      "tarnik: the loop did not come back after the signal; the quit runs without it\n";
  (void)!::write(STDERR_FILENO, kText, sizeof kText - 1);
  end_here();
}

void watch_signals() {
  for (;;) {
    if (::sem_wait(&signal_came) != 0) continue;  // interrupted
    const Clock::time_point arrived{
        std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(signal_arrived_ns.load()))};
    QuitSignals::Run* run = nullptr;
    std::function<void()> end_loop;
    {
      std::lock_guard l(run_mu);
      // A signal that came between two runs belongs to neither.
      if (!current || arrived < current->since) continue;
      run = current;
      run->bound.arm_from(arrived);
      end_loop = run->end_loop;
    }
    end_loop();
    follow(run, arrived);
  }
}

void take_signal(int sig) {
  struct sigaction action {};
  action.sa_handler = on_quit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(sig, &action, nullptr);
}

// Once per process: the handlers and the thread that waits for them.
void take_quit_signals() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (::sem_init(&signal_came, 0, 0) != 0) {
      std::perror("tarnik: the quit signals are not taken");
      return;
    }
    std::thread(watch_signals).detach();
    take_signal(SIGTERM);
    take_signal(SIGINT);
    struct sigaction hangup {};
    if (::sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN) take_signal(SIGHUP);
  });
}

}  // namespace

QuitSignals::QuitSignals(QuitBound& bound, std::function<void()> end_loop)
    : run_(new Run{bound, std::move(end_loop), Clock::now(), {}, {}, false, false}) {
  {
    std::lock_guard l(run_mu);
    current = run_.get();
    signal_taken = false;
  }
  // Only now: a signal taken before the run was set would have been dropped as nobody's.
  take_quit_signals();
}

QuitSignals::~QuitSignals() {
  {
    std::lock_guard l(run_mu);
    if (current == run_.get()) current = nullptr;
  }
  run_cv.notify_all();
}

void QuitSignals::entering_loop(std::function<void()> end_here) {
  {
    std::lock_guard l(run_mu);
    run_->end_here = std::move(end_here);
    run_->entered = Clock::now();
  }
  run_cv.notify_all();
}

void QuitSignals::loop_back() {
  {
    std::lock_guard l(run_mu);
    if (!run_->taken) {
      run_->back = true;
      run_cv.notify_all();
      return;
    }
  }
  for (;;) ::pause();
}

}  // namespace tarnik::shell::detail
