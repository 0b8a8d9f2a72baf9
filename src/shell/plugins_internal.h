// Helpers shared by the shell's extensions and the window; not part of the shell's interface.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app_context/context.h"
#include "util/result.h"

namespace tarnik::shell::detail {

// Opens a URL with the desktop's handler if the opener's scope allows it; any thread.
Status open_external_url(const AccessControl* acl, std::string_view url);

// The bound of a quit: unless it is dropped within `bound`, a thread of its own then tells so
// on stderr and runs `end`, which ends the process (std::_Exit, or executing the program).
class QuitBound {
 public:
  QuitBound(std::chrono::milliseconds bound, std::function<void()> end);
  ~QuitBound();  // disarms it and joins its thread
  QuitBound(const QuitBound&) = delete;
  QuitBound& operator=(const QuitBound&) = delete;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool dropped_ = false;
  std::thread thread_;
};

// Executes the program anew with this process's command line, the installed file first (after
// an update /proc/self/exe names the old, replaced one). Answers only when that failed, with
// the reason. Our descriptors are opened close-on-exec, so the new image starts with none of
// them (the single-instance socket in particular is free again).
std::string exec_program_again();

}  // namespace tarnik::shell::detail
