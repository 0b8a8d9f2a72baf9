#include <glib.h>

#include "platform/platform.h"

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace tarnik::platform {

namespace {

// GLib's queue locks with futexes of its own, which ThreadSanitizer does not see; these tell
// it that the closure is handed over through that queue. Nothing in other builds.
void handed_over(void* closure) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(closure);
#else
  (void)closure;
#endif
}

void taken_over(void* closure) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(closure);
#else
  (void)closure;
#endif
}

}  // namespace

void run_on_main_loop(std::function<void()> fn) {
  GMainContext* main_ctx = g_main_context_default();
  if (g_main_context_is_owner(main_ctx)) {
    fn();
    return;
  }
  auto* closure = new std::function<void()>(std::move(fn));
  handed_over(closure);
  GSource* idle = g_idle_source_new();
  g_source_set_priority(idle, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      idle,
      [](gpointer p) -> gboolean {
        taken_over(p);
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      closure, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  g_source_attach(idle, main_ctx);  // the context holds the source from here
  g_source_unref(idle);
}

}  // namespace tarnik::platform
