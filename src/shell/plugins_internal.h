// Helpers shared by the shell's extensions and the window; not part of the shell's interface.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app_context/context.h"
#include "util/result.h"

namespace tarnik::shell {
class AppCore;
}  // namespace tarnik::shell

namespace tarnik::shell::detail {

// Opens a URL with the desktop's handler if the opener's scope allows it; any thread.
Status open_external_url(const AccessControl* acl, std::string_view url);

// The bound of a quit: once it is armed, unless it is dropped by its time, a thread of its own
// tells so on stderr (one write(2), no stdio) and runs `end`, which ends the process at once:
// std::_Exit, or executing the program. `end` flushes no stdio stream: a thread still at work
// may hold one's lock, and the flush would wait for it past the bound.
class QuitBound {
 public:
  struct Unarmed {};
  // Armed at once: its time is `length` from now.
  QuitBound(std::chrono::milliseconds length, std::function<void()> end);
  // Armed by arm_from only.
  QuitBound(std::chrono::milliseconds length, std::function<void()> end, Unarmed);
  ~QuitBound();  // disarms it and joins its thread
  QuitBound(const QuitBound&) = delete;
  QuitBound& operator=(const QuitBound&) = delete;

  // Its time becomes `length` after `start`, unless an earlier time is set already. Any thread;
  // not from a signal handler.
  void arm_from(std::chrono::steady_clock::time_point start);

 private:
  const std::chrono::milliseconds length_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool dropped_ = false;
  std::optional<std::chrono::steady_clock::time_point> until_;
  std::thread thread_;
};

// Ends the program (AppCore::end_of_program) as a host's run returns, whichever way it returns
// once the core is built: a start that fails from there on ends the program as a quit does.
class EndOnReturn {
 public:
  explicit EndOnReturn(AppCore& core) : core_(core) {}
  ~EndOnReturn();
  EndOnReturn(const EndOnReturn&) = delete;
  EndOnReturn& operator=(const EndOnReturn&) = delete;

 private:
  AppCore& core_;
};

// Whether TARNIK_LOG names "ipc": the hosts then log each call they route, by log_ipc.
bool ipc_log_enabled();
// One line on stderr for a routed call, its name only (arguments may hold passwords).
void log_ipc(std::string_view cmd);

// Executes the program anew with this process's command line, the installed file first (after
// an update /proc/self/exe names the old, replaced one). Answers only when that failed, with
// the reason. Our descriptors are opened close-on-exec, so the new image starts with none of
// them (the single-instance socket in particular is free again). It flushes no stdio stream:
// what is still buffered is lost unless the caller flushed it (where no stuck thread may hold a
// stream: after a quit that finished, not at the bound).
std::string exec_program_again();

}  // namespace tarnik::shell::detail
