// The ways out of the window that do not come through its loop: the quit signals and the loss
// of the X display. Private to the window (window.cpp); the quit itself is run_window's.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "shell/plugins_internal.h"

namespace tarnik::shell::detail {

// One run of the window holds one.
//
// SIGTERM, SIGINT and SIGHUP (a SIGHUP ignored when the first run began, as under nohup, stays
// ignored) reach a handler that stays installed to the process's end. Nothing is ignored or
// blocked in its place: a restart executes the program anew, which would keep either. The first
// of them in a run arms `bound` from the moment it arrived, then `end_loop` is called on a
// thread of its own; later ones do nothing.
//
// Once watch_display has been called, the loss of the X display arms `bound` from then, calls
// `display_lost` and ends the process with exit code 1, on whichever thread Xlib finds the loss
// (GDK's own handler would end it at once). Nothing of GTK, GDK or Xlib is called on that way.
class QuitPaths {
 public:
  QuitPaths(QuitBound& bound, std::function<void()> end_loop);
  ~QuitPaths();
  QuitPaths(const QuitPaths&) = delete;
  QuitPaths& operator=(const QuitPaths&) = delete;

  // After GTK has opened its display; a display other than X11 is left as it is.
  void watch_display(std::function<void()> display_lost);

  struct Route;  // what the handlers reach; quit_paths.cpp's own

 private:
  std::unique_ptr<Route> route_;
};

}  // namespace tarnik::shell::detail
