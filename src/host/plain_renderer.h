// Shows the text screen on standard output that is not a terminal (a pipe, a file): each
// row that scrolls off the screen becomes one line of text, and at the end the rows still
// on the screen follow. Trailing blanks are trimmed; no escape, cursor or other control
// byte is ever written, so `venko -O *.C > list.txt` gives clean lines.
#pragma once

#include <string>

#include "host/output_sink.h"
#include "host/pc98_glyphs.h"
#include "machine/text_screen.h"

namespace venko {

class PlainRenderer final : public ScreenObserver {
 public:
  // Output leaves in blocks of this size at least (and at Flush and Finish).
  static constexpr std::size_t kBlockSize = 64 * 1024;

  PlainRenderer(const TextScreen& screen, OutputSink& sink, GlyphCodeSet codeSet);
  ~PlainRenderer() override = default;

  void RowScrolledOut(const ScreenRow& row) override;
  void RowChanged(int) override {}
  void ScreenReplaced() override {}
  void Bell() override {}

  // Writes what is buffered.
  void Flush();
  // Writes the rows still on the screen, from the top down to the lower of the last row
  // that holds text and the row above the cursor, then flushes. Only the first call writes
  // rows.
  void Finish();
  // The lines Finish would write after the last Flush (nothing once it has run), for an
  // end that cannot run the renderer (a signal).
  std::string TailBytes() const;

 private:
  int LastRowToWrite() const;
  void AppendRow(const ScreenRow& row, std::string& out) const;

  const TextScreen& screen_;
  OutputSink& sink_;
  mutable Pc98Glyphs glyphs_;  // keeps a cache of converted characters
  std::string buffer_;
  bool finished_ = false;
};

}  // namespace venko
