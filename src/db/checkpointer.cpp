#include "db/checkpointer.h"

namespace tarnik::db {

std::unique_ptr<Checkpointer> Checkpointer::start(const std::string& path) {
  sqlite3* c = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &c, flags, nullptr) != SQLITE_OK) {
    if (c) sqlite3_close_v2(c);
    return nullptr;
  }
  sqlite3_wal_autocheckpoint(c, 0);
  // A connection that never read the file does not know it is in WAL mode, and its checkpoint
  // then does nothing; one read opens the log.
  if (sqlite3_exec(c, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(c);
    return nullptr;
  }
  std::unique_ptr<Checkpointer> cp(new Checkpointer(c));
  cp->thread_ = std::thread([p = cp.get()] { p->run(); });
  return cp;
}

Checkpointer::Checkpointer(sqlite3* conn) : conn_(conn) {}

Checkpointer::~Checkpointer() {
  {
    std::lock_guard<std::mutex> g(mu_);
    stopping_ = true;
  }
  cv_.notify_one();
  if (thread_.joinable()) thread_.join();
  sqlite3_close_v2(conn_);
}

void Checkpointer::attach(sqlite3* writer) { sqlite3_wal_hook(writer, &Checkpointer::on_commit, this); }

void Checkpointer::detach(sqlite3* writer) { sqlite3_wal_hook(writer, nullptr, nullptr); }

// Runs on the committing thread after its COMMIT, with `frames` the length of the log.
int Checkpointer::on_commit(void* self, sqlite3* db, const char*, int frames) {
  auto* cp = static_cast<Checkpointer*>(self);
  {
    std::lock_guard<std::mutex> g(cp->mu_);
    // A log shorter than what was copied has been started again from its beginning.
    if (frames < cp->copied_) cp->copied_ = 0;
    if (cp->wanted_ || cp->running_) return SQLITE_OK;
    const int pending = frames - cp->copied_;
    // Past kRestartFrames the thread is asked to catch up until the writer can copy the rest.
    if (pending >= kThresholdFrames || (frames >= kRestartFrames && pending > kTailFrames)) {
      cp->wanted_ = true;
      cp->cv_.notify_one();
      return SQLITE_OK;
    }
    if (frames < kRestartFrames || pending == 0) return SQLITE_OK;
  }
  // The small remainder of a pass: copy it here so the next write restarts the log. Never
  // wait for the thread; if it has just begun a pass, that pass takes the remainder.
  std::unique_lock<std::mutex> ck(cp->ckpt_mu_, std::try_to_lock);
  if (!ck.owns_lock()) return SQLITE_OK;
  int copied = 0;
  if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, &copied) == SQLITE_OK) {
    std::lock_guard<std::mutex> g(cp->mu_);
    cp->copied_ = copied < 0 ? 0 : copied;
  }
  return SQLITE_OK;
}

void Checkpointer::run() {
  std::unique_lock<std::mutex> g(mu_);
  for (;;) {
    cv_.wait(g, [this] { return wanted_ || stopping_; });
    if (stopping_) return;
    wanted_ = false;
    running_ = true;
    g.unlock();
    int copied = 0;
    int rc;
    {
      std::lock_guard<std::mutex> ck(ckpt_mu_);
      rc = sqlite3_wal_checkpoint_v2(conn_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, &copied);
    }
    g.lock();
    running_ = false;
    // After a busy pass the next commit asks again.
    if (rc == SQLITE_OK) copied_ = copied < 0 ? 0 : copied;
  }
}

}  // namespace tarnik::db
