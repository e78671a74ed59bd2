// The terminal's output, paced by the terminal and watched by the keyboard. The renderer
// hands its output over in pieces of a few KiB, each a whole number of drawing steps; each
// piece goes out when the terminal can take it, and while the program waits for the terminal
// the keys typed meanwhile are read. A terminal slower than the output thus never keeps a key
// from the program for longer than one piece takes: when the keys read say stop (STOP or Q
// held), the pieces are dropped from then on, so that the program can stop at once; the
// renderer draws the final screen afresh once it resumes the output.
#pragma once

#include <functional>
#include <string_view>

#include "host/output_sink.h"

namespace venko {

class TerminalSink final : public OutputSink {
 public:
  // keysFd gives the descriptor keys can be read from now (-1: none); stopSeen reads them and
  // says whether the output is to be dropped. Both are asked only while a piece waits.
  TerminalSink(FdSink& out, std::function<int()> keysFd, std::function<bool()> stopSeen)
      : out_(out), keysFd_(std::move(keysFd)), stopSeen_(std::move(stopSeen)) {}

  bool Write(std::string_view bytes) override;
  bool Dropping() const override { return dropping_; }
  // The output goes out again; what was dropped is gone.
  void Resume() { dropping_ = false; }

 private:
  // Waits until the terminal takes output; false when the keys said stop meanwhile.
  bool WaitForTerminal();

  FdSink& out_;
  std::function<int()> keysFd_;
  std::function<bool()> stopSeen_;
  bool dropping_ = false;
};

}  // namespace venko
