// The read-ahead's synchronisation over futex: a mutex that spins before it sleeps, and a
// wake count to sleep on. The read-ahead's critical sections last a fraction of a
// microsecond; with a plain mutex every collision between the walk and a worker costs a
// futex wait and a futex wake (measured: about one in ten folders), more than the section
// itself, and a condition variable adds a mutex of its own that sleepers woken together
// collide on again (measured: one futex per folder with six workers).
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <cstdint>

namespace venko {

inline void FutexWait(std::atomic<std::uint32_t>* word, std::uint32_t expected) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}
inline void FutexWaitFor(std::atomic<std::uint32_t>* word, std::uint32_t expected, long nanoseconds) {
  timespec timeout{nanoseconds / 1000000000, nanoseconds % 1000000000};
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, &timeout, nullptr, 0);
}
inline void FutexWake(std::atomic<std::uint32_t>* word, int count) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

// Sleep until woken: a thread reads Seen() while it still holds the lock that tells it to
// sleep, lets the lock go and calls Sleep(seen). A Wake in between is not lost: the count has
// moved on and Sleep returns at once. Sleep may also return for no reason; callers look again.
class WakeCount {
 public:
  std::uint32_t Seen() const { return count_.load(std::memory_order_acquire); }
  void Sleep(std::uint32_t seen) { FutexWait(&count_, seen); }
  // The same, for at most that long.
  void SleepFor(std::uint32_t seen, long nanoseconds) { FutexWaitFor(&count_, seen, nanoseconds); }
  void Wake(int threads) {
    count_.fetch_add(1, std::memory_order_release);
    FutexWake(&count_, threads);
  }

 private:
  std::atomic<std::uint32_t> count_{0};
};

// A pause in a spinning loop, kind to the other hardware thread of the core.
inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

class SpinningMutex {
 public:
  void lock() {
    for (int i = 0; i < kSpins; ++i) {
      if (try_lock()) return;
      Pause();
    }
    // 2: locked, and someone may be asleep waiting for it.
    while (state_.exchange(2, std::memory_order_acquire) != 0) FutexWait(&state_, 2);
  }
  bool try_lock() {
    std::uint32_t expected = 0;
    return state_.load(std::memory_order_relaxed) == 0 &&
           state_.compare_exchange_strong(expected, 1, std::memory_order_acquire);
  }
  void unlock() {
    if (state_.exchange(0, std::memory_order_release) == 2) FutexWake(&state_, 1);
  }

 private:
  static constexpr int kSpins = 200;
  std::atomic<std::uint32_t> state_{0};
};

}  // namespace venko
