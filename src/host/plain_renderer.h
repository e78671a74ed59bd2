// Shows the text screen on standard output that is not a terminal (a pipe, a file) as lines
// that other tools can read: one line per record. Rows become text as they scroll off the
// screen, and at the end the rows still on the screen follow. A row that the screen's wrap
// carried on into the next row is joined with its continuation, and a record that ends
// inside a row (a found-file line has no line end of its own) ends its line there, so a
// path or a size too wide for the 80 columns never splits a line or shifts the lines after
// it. Rows that fit come out as they are on the screen. Trailing blanks are trimmed; no
// escape, cursor or other control byte is ever written, so `venko -O *.C > list.txt` gives
// clean lines.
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
  // Appends the row's text; gives true when its last line goes on in the next row.
  bool AppendRow(const ScreenRow& row, const RowFlow& flow, std::string& out) const;
  // Cells [begin, end) with their trailing blanks trimmed, and the line end.
  void AppendLine(const ScreenRow& row, int begin, int end, std::string& out) const;
  // The rows still on the screen, down to the last one that belongs to the output.
  void AppendScreenRows(std::string& out) const;

  const TextScreen& screen_;
  OutputSink& sink_;
  mutable Pc98Glyphs glyphs_;  // keeps a cache of converted characters
  std::string buffer_;
  bool lineOpen_ = false;  // the last row written goes on in the next one
  bool finished_ = false;
};

}  // namespace venko
