// A mutex that owns its value and is poisoned when a holder unwinds with an exception, so the
// data it guards is never used again after a task failed half-way through changing it. It can
// also be closed for good (the store at the program's end): from then on every lock fails with
// the text given at the close, and nobody reaches the value again.
#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "util/result.h"

namespace tarnik {

inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";

template <class T>
class PoisonMutex {
 public:
  template <class... Args>
  explicit PoisonMutex(Args&&... args) : value_(std::forward<Args>(args)...) {}

  class Guard {
   public:
    Guard(Guard&&) noexcept = default;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_lock_) owner_->poisoned_ = true;
    }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }

   private:
    friend class PoisonMutex;
    explicit Guard(PoisonMutex* owner)
        : owner_(owner), lock_(owner->mu_), exceptions_at_lock_(std::uncaught_exceptions()) {}
    PoisonMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_lock_;
  };

  // Waits for the lock; fails with the close's text once closed, else with kPoisonedLockText
  // once a holder has failed inside.
  Result<Guard> lock() {
    Guard g(this);
    if (closed_) return err(*closed_);
    if (poisoned_) return err(kPoisonedLockText);
    return Result<Guard>(std::move(g));
  }

  // Waits for the lock, runs last(value, poisoned) under it and closes: every later lock fails
  // with `text`. Answers false, running nothing, when it was closed already.
  template <class F>
  bool close(std::string text, F&& last) {
    Guard g(this);
    if (closed_) return false;
    closed_ = std::move(text);
    std::forward<F>(last)(value_, poisoned_);
    return true;
  }

  // Whether some thread holds the lock at this moment (for tests that wait on a holder).
  bool held() {
    if (!mu_.try_lock()) return true;
    mu_.unlock();
    return false;
  }

  bool poisoned() {
    std::lock_guard l(mu_);
    return poisoned_;
  }

 private:
  std::mutex mu_;
  bool poisoned_ = false;
  std::optional<std::string> closed_;
  T value_;
};

}  // namespace tarnik
