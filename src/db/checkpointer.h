// The store's WAL checkpoints, kept off the path of the writes.
//
// SQLite's automatic checkpoint runs inside the COMMIT that crosses its threshold, so one sale
// in a few dozen paid for copying the whole log back into the file. The main connection's WAL
// hook (which replaces the automatic checkpoint) wakes a thread of our own instead; that thread
// runs PASSIVE checkpoints on a second connection to the same file and never takes the
// Database lock.
//
// The log only starts again from its beginning when a write begins with every frame copied.
// Under a steady stream of writes the background pass never quite catches up: once the log is
// long the thread is asked to catch up, and when what it left behind is a few frames the
// committing connection copies that remainder itself; the next write then reuses the log from
// its start, which keeps it bounded. With pauses between writes a pass simply finishes first.
#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tarnik::db {

class Checkpointer {
 public:
  // Uncopied frames past which the thread runs a pass (SQLite's own default threshold).
  static constexpr int kThresholdFrames = 1000;
  // Uncopied frames after a pass that the writer copies itself (about one sale's pages).
  static constexpr int kTailFrames = 64;
  // Length of the log past which it is brought back to its beginning: below it the log simply
  // grows between passes (about 32 MB at most), so the writer's copy is rare.
  static constexpr int kRestartFrames = 8192;

  // Opens the second connection and starts the thread; none when the file cannot be opened
  // again, and the caller keeps the automatic checkpoint.
  static std::unique_ptr<Checkpointer> start(const std::string& path);
  ~Checkpointer();  // wakes, joins, closes its connection
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  // Installs the hook on the writing connection; detach() before this object goes away.
  void attach(sqlite3* writer);
  void detach(sqlite3* writer);

  // Held around every checkpoint made here, so an explicit checkpoint of the writer (which
  // SQLite does not retry while the checkpoint lock is taken) can wait for it.
  std::mutex& checkpoint_lock() { return ckpt_mu_; }

 private:
  explicit Checkpointer(sqlite3* conn);
  static int on_commit(void* self, sqlite3* db, const char* name, int frames);
  void run();

  sqlite3* conn_;
  std::mutex ckpt_mu_;
  std::mutex mu_;  // guards the fields below
  std::condition_variable cv_;
  bool wanted_ = false;
  bool running_ = false;
  bool stopping_ = false;
  // Frames of the current log known to be copied into the file.
  int copied_ = 0;
  std::thread thread_;
};

}  // namespace tarnik::db
