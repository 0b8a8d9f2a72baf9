// How both hosts take the quit signals. Private to the hosts (window.cpp, devhost.cpp).
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "shell/plugins_internal.h"

namespace tarnik::shell::detail {

// One run of a host holds one, from before the core is built to the run's end.
//
// SIGTERM, SIGINT and SIGHUP (a SIGHUP ignored when the process's first run began, as under
// nohup, stays ignored) reach a handler that stays installed to the process's end, whichever
// thread of the process the kernel hands them to: threads a library started before the run need
// no mask of their own. Nothing is ignored or blocked in their place: a restart executes the
// program anew, which would keep either. (A mask that blocks them, inherited from the parent, is
// undone as the executable loads, before any thread starts: unblock_quit_signals.) The first of them
// in a run arms `bound` from the moment it arrived, then `end_loop` is called on the thread that
// waits for the signals; later ones do nothing.
//
// A host whose loop may not come back (a box open on the main loop runs a loop of its own) gives
// `end_here` as it enters the loop: if the loop is not back kLoopGrace after the signal's arrival
// (or after the loop was entered, if later), `end_here` is called on that same thread instead,
// and must run the quit without the loop and end the process, waiting for no thread that waits
// for such a box, and flushing the standard streams only after an end that finished.
class QuitSignals {
 public:
  static constexpr std::chrono::milliseconds kLoopGrace{1000};

  QuitSignals(QuitBound& bound, std::function<void()> end_loop);
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  // Just before the host's loop runs, with what is needed for its quit in place.
  void entering_loop(std::function<void()> end_here);
  // The host's loop has come back (or was skipped): the quit is the host's own from here.
  // Where `end_here` has taken the quit already, this never returns: `end_here` ends the
  // process.
  void loop_back();

  struct Run;  // what the handler's thread reaches; quit_signals.cpp's own

 private:
  std::unique_ptr<Run> run_;
};

}  // namespace tarnik::shell::detail
