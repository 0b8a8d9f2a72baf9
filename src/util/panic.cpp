/*
 * Carries a fatal error from panic, which throws it, to report_panic, which reduces the caught
 * exception to a PanicInfo and gives that to the installed hook, or to stderr when none is set.
 * g_hook_mu guards the one shared hook.
 */
#include "util/panic.h"

#include <cstdio>
#include <mutex>

namespace tarnik {

namespace {
std::mutex g_hook_mu;
PanicHook g_hook;
}  // namespace

void panic(const std::string& message, SourceLocation where) { throw Panic(message, where); }

void set_panic_hook(PanicHook hook) {
  std::lock_guard l(g_hook_mu);
  g_hook = std::move(hook);
}

void report_panic(const PanicInfo& info) {
  PanicHook hook;
  {
    std::lock_guard l(g_hook_mu);
    // The hook runs from a copy after the lock is released, so it may itself call set_panic_hook
    // without a deadlock.
    hook = g_hook;
  }
  if (hook) {
    hook(info);
  } else {
    std::fprintf(stderr, "%s\n", describe_panic(info).c_str());
  }
}

void report_panic(const std::exception* e) {
  PanicInfo info;
  if (const auto* p = dynamic_cast<const Panic*>(e)) {
    info.file = p->where().file_name();
    info.line = p->where().line();
    info.column = p->where().column();
  } else {
    info.file = "<unknown>";
  }
  report_panic(info);
}

std::string describe_panic(const PanicInfo& info) {
  return "PanicHookInfo { payload: Any { .. }, location: Location { file: \"" + info.file +
         "\", line: " + std::to_string(info.line) + ", col: " + std::to_string(info.column) +
         " }, can_unwind: " + (info.can_unwind ? "true" : "false") +
         ", force_no_backtrace: " + (info.force_no_backtrace ? "true" : "false") + " }";
}

}  // namespace tarnik
