/*
 * Makes a store's write wait on a lock that the test controls. A second connection takes the write
 * lock, and a busy handler on the store's own connection counts each retry under mu_ and signals
 * cv_. wait_writing() sees a blocked write by that count going up.
 */
#include "support/held_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "db/database.h"

namespace tarnik::test {

LockedStore::LockedStore(const std::filesystem::path& file) {
  EXPECT_EQ(sqlite3_open(file.c_str(), &conn_), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(conn_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
}

void LockedStore::release() {
  if (!conn_) return;
  EXPECT_EQ(sqlite3_exec(conn_, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(conn_);
  conn_ = nullptr;
}

HeldWrite::HeldWrite(DbMutex& store, const std::filesystem::path& file) : store_(store), other_(file) {
  auto g = store_.lock();
  EXPECT_TRUE(g.ok());
  if (g) conn_ = (*g)->conn();
  if (conn_) sqlite3_busy_handler(conn_, &HeldWrite::busy, this);
}

HeldWrite::~HeldWrite() {
  // The lock goes first: a write still retrying in busy() keeps the store's mutex, and lock()
  // below would wait for it.
  release();
  auto g = store_.lock();
  if (g && conn_) sqlite3_busy_timeout(conn_, db::kBusyTimeoutMs);
}

bool HeldWrite::wait_writing() {
  std::unique_lock l(mu_);
  const std::uint64_t before = tries_;
  return cv_.wait_for(l, std::chrono::seconds(30), [&] { return tries_ > before; });
}

int HeldWrite::busy(void* self, int) {
  auto* h = static_cast<HeldWrite*>(self);
  {
    std::lock_guard l(h->mu_);
    ++h->tries_;
  }
  h->cv_.notify_all();
  sqlite3_sleep(1);
  return std::chrono::steady_clock::now() < h->until_ ? 1 : 0;
}

}  // namespace tarnik::test
