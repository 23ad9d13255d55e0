#pragma once

#include <mutex>

namespace marrowick_terminal::sync {

// A lock whose `lock` waits behind at most one reservation, so the reader
// thread's bursts and the main thread alternate instead of starving.
template <class T>
class FairMutex {
 public:
  template <class... Args>
  explicit FairMutex(Args&&... args) : value_(std::forward<Args>(args)...) {}

  class Guard {
   public:
    Guard(std::unique_lock<std::mutex> lock, T& value) : lock_(std::move(lock)), value_(&value) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }
    bool owns() const { return lock_.owns_lock(); }
    void unlock() { lock_.unlock(); }

   private:
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  Guard lock() {
    std::unique_lock next(next_);
    std::unique_lock data(data_);
    return Guard(std::move(data), value_);
  }
  std::unique_lock<std::mutex> reserve_next() { return std::unique_lock(next_); }
  Guard lock_direct() { return Guard(std::unique_lock(data_), value_); }
  // A guard that owns nothing when the lock is busy.
  Guard try_lock_direct() { return Guard(std::unique_lock(data_, std::try_to_lock), value_); }

 private:
  std::mutex data_;
  std::mutex next_;
  T value_;
};

}  // namespace marrowick_terminal::sync
