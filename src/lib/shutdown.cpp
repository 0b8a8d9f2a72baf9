// The program's end: the one shut-down routine of the window and the dev host (lib/app.h).
#include <cstdio>
#include <cstdlib>

#include "lib/app.h"
#include "lib/core_state.h"
#include "lib/runtime.h"

namespace tarnik {

bool shut_down(CoreState& state, std::chrono::steady_clock::time_point tasks_until) {
  state.desk.stop();
  state.scale.stop();
  const bool ended = runtime::shutdown(tasks_until);
  if (state.db) {
    state.db->close(kStoreClosedText, [&state](db::Database& d, bool poisoned) {
      // A poisoned lock guards a session that a failed task may have left half-changed.
      if (!poisoned) state.session.store(d);
      if (auto closed = d.close(); !closed)
        std::fprintf(stderr, "[Database] Veritabanı kapatılırken hata: %s\n", closed.error().c_str());
    });
  }
  return ended;
}

int end_with(int code) {
  if (runtime::idle()) return code;
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace tarnik
