// The ways out of the window that do not come through its loop: the quit signals and the loss
// of the X display. Private to the window (window.cpp); the quit itself is run_window's.
#pragma once

#include <functional>
#include <memory>

#include "shell/plugins_internal.h"
#include "shell/quit_signals.h"

namespace tarnik::shell::detail {

// One run of the window holds one.
//
// The quit signals are taken as QuitSignals takes them (the dev host's are too).
//
// Once watch_display has been called, the loss of the X display arms `bound` from then, calls
// `display_lost` and ends the process with exit code 1, on whichever thread Xlib finds the loss
// (GDK's own handler would end it at once). Nothing of GTK, GDK or Xlib is called on that way.
// Where the main thread finds it, it is inside GDK: what `display_lost` runs must reach neither
// GTK nor WebKit, where run_on_main would run them at once (the window drops the answers and
// events it would hand the page from then on).
class QuitPaths {
 public:
  QuitPaths(QuitBound& bound, std::function<void()> end_loop);
  ~QuitPaths();
  QuitPaths(const QuitPaths&) = delete;
  QuitPaths& operator=(const QuitPaths&) = delete;

  QuitSignals& signals() { return signals_; }

  // After GTK has opened its display; a display other than X11 is left as it is.
  void watch_display(std::function<void()> display_lost);

  struct Route;  // what the display's handler reaches; quit_paths.cpp's own

 private:
  QuitSignals signals_;
  std::unique_ptr<Route> route_;
};

}  // namespace tarnik::shell::detail
