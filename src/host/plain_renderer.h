// Shows the text screen on standard output that is not a terminal (a pipe, a file) as lines
// that other tools can read: one line per record. Rows become text as they scroll off the
// screen, and at the end the rows still on the screen follow. A row that the screen's wrap
// carried on into the next row is joined with its continuation, and a record that ends
// inside a row (a found-file line has no line end of its own) ends its line there, so a
// path or a size too wide for the 80 columns never splits a line or shifts the lines after
// it. Rows that fit come out as they are on the screen. Trailing blanks are trimmed; no
// escape, cursor or other control byte is ever written, so `venko -O *.C > list.txt` gives
// clean lines.
//
// Before a child program writes to the same output, the rows above the cursor are written
// at once, so that the output reads in the order it happened; a row written so is not
// written again when it scrolls off. A saved screen that comes back brings rows that may
// have been written while it was away (scrolled off, or written for a child): those are not
// written again either.
#pragma once

#include <string>
#include <vector>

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
  void ScreenReplaced() override;
  void Bell() override {}

  // Writes the rows above the cursor that have not been written (a child program is about
  // to write to the output), and flushes.
  void WriteShownRows();
  // The program saved its screen, to put the same rows back later (ScreenRestored, after the
  // screen's own restore).
  void ScreenSaved();
  void ScreenRestored();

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

  // What is known of a saved screen's rows while it is away.
  struct SavedScreen {
    int writtenRows = 0;      // its top rows written when it was saved
    int cursorRow = 0;        // its rows above the cursor are the ones shown so far
    bool lineOpen = false;
    int scrolled = 0;         // rows scrolled off since: its first rows, written
    int parentScrolled = 0;   // the enclosing saved screen's count when this one was saved
    bool parentReplaced = false;
    bool replaced = false;    // the screen was replaced since (cleared, restored)
    int writtenAtReplace = 0; // its top rows known written then
  };
  int WrittenOfSaved(const SavedScreen& saved) const;

  const TextScreen& screen_;
  OutputSink& sink_;
  mutable Pc98Glyphs glyphs_;  // keeps a cache of converted characters
  std::string buffer_;
  bool lineOpen_ = false;  // the last row written goes on in the next one
  bool finished_ = false;
  int writtenRows_ = 0;  // the top rows of the screen that have been written already
  std::vector<SavedScreen> saved_;
};

}  // namespace venko
