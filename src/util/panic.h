// Fatal errors. `panic` throws a Panic carrying its source location; thread and task entry
// points catch it (and any other exception), report it through the process-wide hook and end
// only that thread or task. The hook is installed first thing at start-up.
#pragma once

#include <functional>
#include <source_location>
#include <stdexcept>
#include <string>

namespace tarnik {

struct PanicInfo {
  std::string file;
  unsigned line = 0;
  unsigned column = 0;
  bool can_unwind = true;
  bool force_no_backtrace = false;
};

class Panic : public std::runtime_error {
 public:
  Panic(const std::string& message, std::source_location where)
      : std::runtime_error(message), where_(where) {}
  const std::source_location& where() const { return where_; }

 private:
  std::source_location where_;
};

[[noreturn]] void panic(const std::string& message,
                        std::source_location where = std::source_location::current());

using PanicHook = std::function<void(const PanicInfo&)>;
void set_panic_hook(PanicHook hook);
// Reports a caught exception through the hook (a Panic with its location, others without).
void report_panic(const std::exception* e);
void report_panic(const PanicInfo& info);

// The structured text of a failure: names its location and flags, never its message.
std::string describe_panic(const PanicInfo& info);

}  // namespace tarnik
