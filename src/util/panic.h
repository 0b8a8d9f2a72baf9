// Fatal errors. `panic` throws a Panic carrying its source location; thread and task entry
// points catch it (and any other exception), report it through the process-wide hook and end
// only that thread or task. The hook is installed first thing at start-up.
#pragma once

#include <functional>
#include <source_location>
#include <stdexcept>
#include <string>

namespace tarnik {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// clang 14 (the fuzz build) lacks the builtin that libstdc++'s std::source_location needs.
struct SourceLocation {
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE(),
                                          unsigned column = __builtin_COLUMN()) {
    SourceLocation l;
    l.file_ = file;
    l.line_ = line;
    l.column_ = column;
    return l;
  }
  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }
  constexpr unsigned column() const { return column_; }

 private:
  const char* file_ = "";
  unsigned line_ = 0;
  unsigned column_ = 0;
};
#endif

struct PanicInfo {
  std::string file;
  unsigned line = 0;
  unsigned column = 0;
  bool can_unwind = true;
  bool force_no_backtrace = false;
};

class Panic : public std::runtime_error {
 public:
  Panic(const std::string& message, SourceLocation where) : std::runtime_error(message), where_(where) {}
  const SourceLocation& where() const { return where_; }

 private:
  SourceLocation where_;
};

[[noreturn]] void panic(const std::string& message, SourceLocation where = SourceLocation::current());

using PanicHook = std::function<void(const PanicInfo&)>;
void set_panic_hook(PanicHook hook);
// Reports a caught exception through the hook (a Panic with its location, others without).
void report_panic(const std::exception* e);
void report_panic(const PanicInfo& info);

// The structured text of a failure: names its location and flags, never its message.
std::string describe_panic(const PanicInfo& info);

}  // namespace tarnik
