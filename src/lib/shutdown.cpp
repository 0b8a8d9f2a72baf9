// The program's end: the one shut-down routine of the window and the dev host (lib/app.h).
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "lib/app.h"
#include "lib/core_state.h"
#include "lib/dispatcher.h"
#include "lib/runtime.h"

namespace tarnik {

namespace {
// Whether threads that a shut-down leaves behind still run, asked by end_with when the state
// may be gone already: copies of the desk and the scale service share their counts. An entry
// whose threads have ended is dropped as the list is read or grows: a shut-down state starts
// none again (a stopped desk starts no conversation, and the scale reader is started only by
// the set-up hook, before any shut-down).
std::mutex g_left_mu;
std::vector<std::function<bool()>>* g_left = nullptr;  // never destroyed: end_with reads it late

// Under g_left_mu.
void drop_ended() {
  std::erase_if(*g_left, [](const std::function<bool()>& still_running) { return !still_running(); });
}

void keep_for_the_end(const CoreState& state) {
  std::lock_guard l(g_left_mu);
  if (!g_left) g_left = new std::vector<std::function<bool()>>();
  drop_ended();
  g_left->push_back(
      [desk = state.desk, scale = state.scale] { return desk.conversing() || scale.reader_alive(); });
}

bool threads_left() {
  std::lock_guard l(g_left_mu);
  if (!g_left) return false;
  drop_ended();
  return !g_left->empty();
}
}  // namespace

bool shut_down(CoreState& state, std::chrono::steady_clock::time_point tasks_until, bool* store_closed) {
  if (store_closed) *store_closed = true;
  state.calls->close();
  state.desk.stop();
  state.scale.stop();
  keep_for_the_end(state);
  const bool ended = runtime::shutdown(tasks_until);
  if (state.db) {
    state.db->close(kStoreClosedText, [&state, store_closed](db::Database& d, bool poisoned) {
      // A poisoned lock guards a session that a failed task may have left half-changed.
      if (!poisoned) state.session.store(d);
      const char* file = d.conn() ? sqlite3_db_filename(d.conn(), "main") : nullptr;
      const std::string log = file && *file ? std::string(file) + "-wal" : std::string();
      auto closed = d.close();
      if (closed) return;
      if (store_closed) *store_closed = false;
      std::fprintf(stderr, "[Database] Veritabanı kapatılırken hata: %s\n", closed.error().c_str());
      // The log holds what the file lacks; the next opening folds it in.
      std::error_code ec;
      if (!log.empty() && std::filesystem::exists(log, ec))
        std::fprintf(stderr, "[Database] %s günlük dosyası kaldı; bir sonraki açılışta geri yüklenecek.\n",
                     log.c_str());
    });
  }
  return ended;
}

int end_with(int code) {
  if (runtime::idle() && !threads_left()) return code;
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace tarnik
