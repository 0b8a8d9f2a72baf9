// The quit signals reach a plain handler, which only notes the first one's arrival and posts a
// semaphore (both safe in a signal handler); a thread that lives as long as the process waits
// on it and hands the signal to the run of the window under way. The loss of the display is
// Xlib's I/O error handler, which may be called on any thread that uses Xlib and must not
// return into it. Both reach the run through one lock; the run leaves as it ends.
//
// Xlib's header defines names such as Status and None as macros: the program's own headers all
// come through quit_paths.h, before it.
#include "shell/quit_paths.h"

#include <gdk/gdkx.h>
#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

namespace tarnik::shell::detail {

struct QuitPaths::Route {
  QuitBound& bound;
  std::function<void()> end_loop;
  std::function<void()> display_lost;
  std::chrono::steady_clock::time_point since;
};

namespace {

using Clock = std::chrono::steady_clock;

// The run of the window under way, if any.
std::mutex route_mu;
QuitPaths::Route* route = nullptr;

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

void watch_signals() {
  for (;;) {
    if (::sem_wait(&signal_came) != 0) continue;  // interrupted
    const Clock::time_point arrived{
        std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(signal_arrived_ns.load()))};
    std::function<void()> end_loop;
    {
      std::lock_guard l(route_mu);
      // A signal that came between two runs belongs to neither.
      if (!route || arrived < route->since) continue;
      route->bound.arm_from(arrived);
      end_loop = route->end_loop;
    }
    end_loop();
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

int on_lost_display(Display*) {
  static constexpr char kText[] = "tarnik: the connection to the display is lost; the program ends\n";
  (void)!::write(STDERR_FILENO, kText, sizeof kText - 1);
  std::function<void()> lost;
  {
    std::lock_guard l(route_mu);
    if (route) {
      route->bound.arm_from(Clock::now());
      lost = route->display_lost;
    }
  }
  if (lost) lost();
  std::fflush(nullptr);
  ::_exit(1);
}

}  // namespace

QuitPaths::QuitPaths(QuitBound& bound, std::function<void()> end_loop)
    : route_(new Route{bound, std::move(end_loop), {}, Clock::now()}) {
  take_quit_signals();
  std::lock_guard l(route_mu);
  route = route_.get();
  signal_taken = false;
}

QuitPaths::~QuitPaths() {
  std::lock_guard l(route_mu);
  if (route == route_.get()) route = nullptr;
}

void QuitPaths::watch_display(std::function<void()> display_lost) {
  {
    std::lock_guard l(route_mu);
    route_->display_lost = std::move(display_lost);
  }
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) XSetIOErrorHandler(on_lost_display);
}

}  // namespace tarnik::shell::detail
