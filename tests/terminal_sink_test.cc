// The terminal's sink on a pseudo-terminal nobody reads (a terminal that takes nothing): a stop
// already seen drops the output without waiting for the terminal, and the last output goes out
// whole once the terminal reads, whatever the keys say.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "host/output_sink.h"
#include "host/terminal_sink.h"

namespace venko {
namespace {

class QuietTerminal {
 public:
  QuietTerminal() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    termios modes{};
    tcgetattr(slave_, &modes);
    cfmakeraw(&modes);
    tcsetattr(slave_, TCSANOW, &modes);
  }
  ~QuietTerminal() {
    StopReading();
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  bool Open() const { return master_ >= 0; }
  int Slave() const { return slave_; }
  // From `afterMs` on, everything written is read (a terminal that wakes up), at most `chunk`
  // bytes every 10 ms when given.
  void ReadFrom(int afterMs, std::size_t chunk = 4096) {
    reader_ = std::thread([this, afterMs, chunk] {
      std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
      fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
      char buffer[4096];
      while (!stop_) {
        if (chunk < sizeof buffer) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const ssize_t n = read(master_, buffer, std::min(chunk, sizeof buffer));
        if (n > 0) {
          read_ += n;
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      }
    });
  }
  void StopReading() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
  }
  long Read() const { return read_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<long> read_{0};
};

// More than the terminal's buffer holds.
const std::string kFlood(256 * 1024, 'x');

TEST(TerminalSinkTest, AStopSeenAlreadyDropsTheOutputAtOnce) {
  QuietTerminal terminal;
  ASSERT_TRUE(terminal.Open());
  FdSink out(terminal.Slave());
  int asked = 0;
  TerminalSink sink(out, [] { return -1; }, [&asked] { return ++asked > 0; });
  // A terminal that reads again only much later: a sink that waited for it would write the
  // flood whole then.
  terminal.ReadFrom(1000);
  EXPECT_TRUE(sink.Write(kFlood));
  EXPECT_TRUE(sink.Dropping());
  EXPECT_TRUE(sink.Write("more"));
  EXPECT_GT(asked, 0);
  terminal.StopReading();
  EXPECT_LT(terminal.Read(), static_cast<long>(kFlood.size()));
}

TEST(TerminalSinkTest, TheLastOutputGoesOutWholeWhateverTheKeysSay) {
  QuietTerminal terminal;
  ASSERT_TRUE(terminal.Open());
  FdSink out(terminal.Slave());
  TerminalSink sink(out, [] { return -1; }, [] { return true; });
  sink.SetPatience(5000);
  terminal.ReadFrom(200);
  EXPECT_TRUE(sink.Write(kFlood));
  EXPECT_FALSE(sink.Dropping());
  for (int i = 0; i < 500 && terminal.Read() < static_cast<long>(kFlood.size()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  terminal.StopReading();
  EXPECT_EQ(terminal.Read(), static_cast<long>(kFlood.size()));
}

// A terminal that takes about 100 KB a second is asked for pieces of what it takes in a few
// tens of milliseconds, no longer the renderer's 8 KiB.
TEST(TerminalSinkTest, ASlowTerminalGetsSmallerPieces) {
  QuietTerminal terminal;
  ASSERT_TRUE(terminal.Open());
  FdSink out(terminal.Slave());
  TerminalSink sink(out, [] { return -1; }, [] { return false; });
  EXPECT_EQ(sink.PieceBytes(), 0u);
  terminal.ReadFrom(0, 1000);
  const std::string piece(8192, 'x');
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(sink.Write(piece));
  EXPECT_GE(sink.PieceBytes(), TerminalSink::kSmallestPiece);
  EXPECT_LT(sink.PieceBytes(), piece.size());
  EXPECT_FALSE(sink.Dropping());
}

}  // namespace
}  // namespace venko
