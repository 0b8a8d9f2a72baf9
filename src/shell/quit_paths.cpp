// The loss of the display is Xlib's I/O error handler, which may be called on any thread that
// uses Xlib and must not return into it. It reaches the run of the window through a lock; the
// run leaves as it ends.
//
// Xlib's header defines names such as Status and None as macros: the program's own headers all
// come through quit_paths.h, before it.
#include "shell/quit_paths.h"

#include <gdk/gdkx.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>

namespace tarnik::shell::detail {

struct QuitPaths::Route {
  QuitBound& bound;
  std::function<void()> display_lost;
};

namespace {

// The run of the window under way, if any.
std::mutex route_mu;
QuitPaths::Route* route = nullptr;

int on_lost_display(Display*) {
  static constexpr char kText[] = "tarnik: the connection to the display is lost; the program ends\n";
  (void)!::write(STDERR_FILENO, kText, sizeof kText - 1);
  std::function<void()> lost;
  {
    std::lock_guard l(route_mu);
    if (route) {
      route->bound.arm_from(std::chrono::steady_clock::now());
      lost = route->display_lost;
    }
  }
  if (lost) lost();
  std::fflush(nullptr);
  ::_exit(1);
}

}  // namespace

QuitPaths::QuitPaths(QuitBound& bound, std::function<void()> end_loop)
    : signals_(bound, std::move(end_loop)), route_(new Route{bound, {}}) {
  std::lock_guard l(route_mu);
  route = route_.get();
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
