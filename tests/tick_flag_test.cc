// The tick flag: raised again after each take, and its thread asleep while nobody takes it
// (a run waiting for a key must not be woken a hundred times a second).
#include "host/tick_flag.h"

#include <dirent.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace venko {
namespace {

std::set<std::string> Threads() {
  std::set<std::string> ids;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return ids;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ids.insert(entry->d_name);
  }
  closedir(dir);
  return ids;
}

// The times a thread of this process went to sleep and was woken again.
long Wakeups(const std::string& thread) {
  std::ifstream status("/proc/self/task/" + thread + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

bool TakenWithin(TickFlag& flag, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < end) {
    if (flag.Take()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(TickFlag, RaisedAgainAfterEachTakeAndAsleepWhileNobodyTakesIt) {
  const std::set<std::string> before = Threads();
  TickFlag flag;
  EXPECT_TRUE(flag.Take());  // the first question is answered at once, and starts the thread
  EXPECT_FALSE(flag.Take());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(TakenWithin(flag, std::chrono::seconds(5)));

  std::string ticker;
  for (const std::string& id : Threads()) {
    if (!before.count(id)) ticker = id;
  }
  ASSERT_FALSE(ticker.empty());
  // Raised, not taken: the thread sleeps until it is (at most the wake-up that raised it).
  ASSERT_TRUE(TakenWithin(flag, std::chrono::seconds(5)));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const long asleep = Wakeups(ticker);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_LE(Wakeups(ticker) - asleep, 2);  // ticking on would be about forty
  EXPECT_TRUE(flag.Take());
}

}  // namespace
}  // namespace venko
