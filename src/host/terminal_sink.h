// The terminal's output, paced by the terminal and watched by the keyboard. The renderer
// hands its output over in pieces of a few KiB, each a whole number of drawing steps. The
// pieces go out through a descriptor of the sink's own, opened non-blocking on the same
// terminal (so the shell's open terminal keeps its flags): while the terminal takes nothing
// the sink waits for it and for keys together, and reads the keys typed meanwhile. A
// terminal slower than the output, even one that takes nothing at all, thus never keeps a
// key from the program: when the keys read say stop (STOP or Q held, or the break key), the
// output is dropped from the next piece on (the piece being written is finished when the
// terminal takes it soon, else cut), so that the program can stop at once; the renderer draws
// the final screen afresh once it resumes the output.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "host/output_sink.h"

namespace venko {

class TerminalSink final : public OutputSink {
 public:
  // keysFd gives the descriptor keys can be read from now (-1: none); stopSeen reads them and
  // says whether the output is to be dropped. Both are asked only while the terminal takes
  // nothing: a key typed while the terminal keeps up is read as usual.
  TerminalSink(FdSink& out, std::function<int()> keysFd, std::function<bool()> stopSeen);
  ~TerminalSink() override;
  TerminalSink(const TerminalSink&) = delete;
  TerminalSink& operator=(const TerminalSink&) = delete;

  bool Write(std::string_view bytes) override;
  // True from the first piece not written whole.
  bool Dropping() const override { return dropping_; }
  // The output goes out again; what was dropped is gone.
  void Resume() {
    dropping_ = false;
    stopPending_ = false;
  }

  // The terminal takes output now.
  bool CanTake() const;
  // From now on the output is the last one: a wait for the terminal longer than this drops
  // the rest (a terminal that takes nothing must not hold the end up), and keys no longer
  // do; -1: no limit.
  void SetPatience(int milliseconds) { patienceMs_ = milliseconds; }

  // How long a piece begun may still take to go out once a stop is seen.
  static constexpr int kFinishPieceMs = 100;
  // What the terminal takes in about kPieceMs, as measured while it was the slower one (0 while
  // it keeps up): a piece begun when a stop comes is then done soon.
  std::size_t PieceBytes() const override { return pieceBytes_; }
  static constexpr int kPieceMs = 40;
  static constexpr std::size_t kSmallestPiece = 1024;

 private:
  enum class Wait { kTaken, kStop, kTimeout };
  // Until the terminal can take output, the keys said stop meanwhile, or the patience ran out.
  Wait WaitForTerminal();
  bool Fail();

  FdSink& out_;
  int fd_ = -1;  // the sink's own non-blocking descriptor; -1: writes go to out_ as they are
  std::function<int()> keysFd_;
  std::function<bool()> stopSeen_;
  bool dropping_ = false;
  bool stopPending_ = false;  // a stop came while the last piece went out whole
  int patienceMs_ = -1;
  // The terminal's speed: bytes it took since busySinceMs_, while it kept the sink waiting.
  void Measure(std::size_t written, bool waited);
  long long busySinceMs_ = -1;
  long long lastWaitMs_ = -1;
  std::size_t busyBytes_ = 0;
  std::size_t pieceBytes_ = 0;
};

}  // namespace venko
