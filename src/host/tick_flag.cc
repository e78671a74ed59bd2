#include "host/tick_flag.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <system_error>

namespace venko {

void TickFlag::Start() {
  started_ = true;
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  try {
    thread_ = std::thread([this] { Raise(); });
  } catch (const std::system_error&) {
    // No thread to be had: every question is answered yes, and the clock decides as before.
    threadless_ = true;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void TickFlag::Raise() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, std::chrono::milliseconds(kPeriodMs), [this] { return stopping_; })) {
    raised_.store(true, std::memory_order_relaxed);
    // Asleep until the flag is taken: a run that asks nothing costs no wake-ups.
    wake_.wait(lock, [this] { return stopping_ || !raised_.load(std::memory_order_relaxed); });
  }
}

// The flag goes down under the lock, so that the thread, which looks at it under the lock
// before it sleeps, is never left asleep on a flag already taken.
void TickFlag::Lower() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    raised_.store(false, std::memory_order_relaxed);
  }
  wake_.notify_one();
}

TickFlag::~TickFlag() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

}  // namespace venko
