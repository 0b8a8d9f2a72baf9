// Another program holding a store's write lock, for tests of what waits for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>

#include "lib/core_state.h"

namespace tarnik::test {

// Another program holding the store's write lock (BEGIN IMMEDIATE on a connection of its own)
// until release() or its end.
class LockedStore {
 public:
  explicit LockedStore(const std::filesystem::path& file);
  ~LockedStore() { release(); }
  LockedStore(const LockedStore&) = delete;
  LockedStore& operator=(const LockedStore&) = delete;
  void release();

 private:
  sqlite3* conn_ = nullptr;
};

// Holds the store's next write: another program takes the write lock, and the store's own
// connection waits for as long as that lock lasts (in place of its bounded busy wait), telling
// when a write of its own waits for it. The test, not the store's wait, decides how long.
class HeldWrite {
 public:
  HeldWrite(DbMutex& store, const std::filesystem::path& file);
  ~HeldWrite();  // releases the lock and gives the connection its own busy wait back
  HeldWrite(const HeldWrite&) = delete;
  HeldWrite& operator=(const HeldWrite&) = delete;

  // Whether a write of the store waits for the lock now: it tries again after this call
  // began (within the suites' 30 s).
  bool wait_writing();
  void release() { other_.release(); }

 private:
  static int busy(void* self, int);

  DbMutex& store_;
  LockedStore other_;
  sqlite3* conn_ = nullptr;
  // Retried until the lock is gone; a test that never lets go fails instead of hanging.
  const std::chrono::steady_clock::time_point until_ =
      std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::mutex mu_;
  std::condition_variable cv_;
  std::uint64_t tries_ = 0;
};

}  // namespace tarnik::test
