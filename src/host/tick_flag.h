// A flag raised a hundred times a second by a thread of its own, so that the searches may ask
// "is it time to look at the keys?" between any two files for the price of one load, where
// reading even the coarse clock each time cost a few per cent of a walk. The thread raises it
// again only once it was taken: a program that waits for a key, asking nothing, leaves the
// thread asleep instead of waking it a hundred times a second.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace venko {

class TickFlag {
 public:
  static constexpr int kPeriodMs = 10;

  TickFlag() = default;
  ~TickFlag();
  TickFlag(const TickFlag&) = delete;
  TickFlag& operator=(const TickFlag&) = delete;

  // True once per raising: the first call, and then at most every kPeriodMs. The thread
  // starts with the first call, with every signal blocked (they stay the main thread's).
  // Whether Take would give true, taking nothing.
  bool Raised() const { return raised_.load(std::memory_order_relaxed); }
  bool Take() {
    if (!raised_.load(std::memory_order_relaxed)) return false;
    if (!started_) Start();
    if (!threadless_) Lower();
    return true;
  }

 private:
  void Start();
  void Raise();
  void Lower();

  std::atomic<bool> raised_{true};
  bool started_ = false;
  bool threadless_ = false;  // no thread could be started: the flag stays raised
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace venko
