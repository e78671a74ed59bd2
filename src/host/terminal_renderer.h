// Shows the text screen in a terminal. The rows are streamed into the terminal below the
// line where the program started: a row that scrolls off the model stays in the terminal
// (and its scrollback), rows still on the model are redrawn in place when they change.
// Only relative cursor moves, CR, NEL and erase-to-end-of-line are used, so the terminal's
// own scrollback and the user's lines above stay untouched; colours go out as SGR.
//
// Lines are counted from the line where output began (line 0). Model row 0 is terminal
// line top_, and each row takes one line, or more on a terminal narrower than the row: the
// row is written whole and wraps as the terminal's own auto-wrap does (so the scrollback holds
// every character, and a terminal that rewraps on resize can do so); a row that needs more
// lines than it had pushes the rows below it down. lowest_ is the lowest line reached so far,
// which is on the terminal's screen, so a line more than (terminal rows - 1) above it may be
// in the scrollback and is never redrawn.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/output_sink.h"
#include "host/pc98_glyphs.h"
#include "machine/text_screen.h"

namespace venko {

class TerminalRenderer final : public ScreenObserver {
 public:
  TerminalRenderer(const TextScreen& screen, OutputSink& sink, GlyphCodeSet codeSet);
  ~TerminalRenderer() override = default;

  // The terminal's size; rows wider than it wrap.
  void SetTerminalSize(int columns, int rows);
  // The terminal was resized: its lines may have been rewrapped, so lines above the
  // cursor's row are left as they are. A terminal that rewraps keeps the rows from the
  // cursor's down as their text wraps at the new width; on one that does not, they are drawn
  // afresh.
  void Resized(int columns, int rows);
  // Whether the terminal rewraps its lines to a new width (tmux and most terminal emulators
  // do, keeping the cursor at its character; the Linux console and xterm do not).
  void SetRewrapsOnResize(bool rewraps) { rewrapsOnResize_ = rewraps; }
  // Without colours (NO_COLOR): reverse, blink and underline stay.
  void SetColours(bool colours) { colours_ = colours; }
  // Each flush's bytes are framed as one synchronized update.
  void SetSynchronizedOutput(bool synchronized) { synchronized_ = synchronized; }
  // The program's own cursor visibility, applied at the next Flush.
  void SetCursorVisible(bool visible);

  void RowScrolledOut(const ScreenRow& row) override;
  void RowChanged(int row) override;
  void ScreenReplaced() override;
  void Bell() override;

  // Draws what changed and puts the terminal cursor where the model has it. The bytes go to
  // the sink in pieces of about kPieceBytes (fewer where the sink asks for less), each ending
  // between two drawing steps (rows that scroll out go the same way as they leave), so that a
  // slow terminal is never handed more than one piece at a time.
  void Flush();
  static constexpr std::size_t kPieceBytes = 8192;
  // A new line is begun with NEL (ESC E): column 1 of the next line in one step. A terminal
  // that rewraps its lines on a resize may do so between the CR and the LF of a CR LF; the LF
  // then goes from the first line of a row just rewrapped into that row's own next line, and
  // the row written there overwrites the row's end.
  static constexpr std::string_view kNextLine = "\x1b" "E";
  // The sink dropped pieces (the run is being stopped): the terminal's content ends where the
  // last piece it took left it. The lines of the model there are erased and the next Flush
  // draws the model afresh in their place.
  void RedrawAfterDrop();
  // The terminal's content is unknown (after a suspend, or a child program wrote to it):
  // the next Flush draws the used rows afresh, starting at the terminal's current line.
  void RequestFullRedraw();
  // The last Flush: the cursor goes to column 1 of the line below the output (the lower of
  // the line below the last row with text and the cursor's line), colours reset, cursor on.
  void Finish();
  // The bytes Finish would add after the last Flush: colours reset and the cursor at column 1
  // of a fresh line below the output. For a leave that cannot run the renderer (a signal).
  std::string TailBytes() const;

  // Where the terminal's lines stand, kept while another screen (the alternate one) is
  // drawn and put back after it.
  struct Layout;
  Layout SaveLayout() const;
  // Puts the lines back; where the terminal's width changed meanwhile, they are followed as
  // after a resize.
  void RestoreLayout(const Layout& layout);

 private:
  struct DrawnRow {
    ScreenRow cells{};
    bool known = false;  // false: the terminal lines' content is not known
    int height = 1;      // terminal lines the row takes (more where it wraps)
  };
  // Where a column of a row lands once the row wraps at the terminal's width.
  struct WrapPoint {
    int line = 0;    // lines below the row's first
    int column = 0;  // may equal the width: the cursor waits at the margin
  };

  long LineOf(int row) const {
    long line = top_;
    for (int r = 0; r < row; ++r) line += DrawnAt(r).height;
    return line;
  }
  const DrawnRow& DrawnAt(int row) const { return drawn_[(drawnTop_ + row) % TextScreen::kRows]; }
  WrapPoint WrapOf(const ScreenRow& cells, int column, bool startsLine) const {
    return WrapAt(cells, column, startsLine, terminalColumns_);
  }
  static WrapPoint WrapAt(const ScreenRow& cells, int column, bool startsLine, int columns);
  // The lines a drawn row takes once the terminal rewrapped it from oldColumns to the width.
  int RewrappedHeight(const DrawnRow& drawn, int oldColumns) const;
  bool FollowRewrap(int oldColumns);
  static int DrawnEnd(const ScreenRow& cells);
  bool Visible(long line) const { return line >= floor_ && lowest_ - line <= terminalRows_ - 1; }
  long FinalLine() const;
  DrawnRow& Drawn(int row) { return drawn_[(drawnTop_ + row) % TextScreen::kRows]; }
  bool NeedsDrawing(int row, const ScreenRow& cells);
  void DrawRow(int row, const ScreenRow& cells);
  void ExtendTo(long line);
  void MoveToLine(long line);
  void MoveToColumn(int column);
  void SetStyle(int style);
  void AppendNumberSequence(int number, char final);
  // Hands out_ to the sink once it holds a piece; WriteOut hands over whatever it holds.
  void HandOut() {
    if (out_.size() >= pieceBytes_) WriteOut();
  }
  void WriteOut();

  // Where the terminal's lines stood after the last piece the sink took.
  struct Taken {
    long top = 0, lowest = 0, cursorLine = 0;
  };
  Taken taken_;

  const TextScreen& screen_;
  OutputSink& sink_;
  Pc98Glyphs glyphs_;
  std::string out_;
  std::size_t pieceBytes_ = kPieceBytes;  // kPieceBytes, or less for a slow terminal

  long top_ = 0;
  long lowest_ = 0;
  long cursorLine_ = 0;
  int cursorColumn_ = 0;  // -1: not known (after drawing a row)
  int usedRows_ = 0;      // model rows [0, usedRows_) have been used by the program
  std::array<DrawnRow, TextScreen::kRows> drawn_{};
  int drawnTop_ = 0;  // ring index of model row 0 in drawn_
  int style_ = -1;    // SGR state of the terminal; -1: not known
  int terminalColumns_ = TextScreen::kColumns;
  int terminalRows_ = TextScreen::kRows;
  bool cursorVisible_ = true;
  int cursorShown_ = 1;  // what the terminal shows: 0 hidden, 1 shown, -1 not known
  bool bell_ = false;
  bool colours_ = true;
  bool synchronized_ = false;
  long floor_ = 0;  // lines above it are never redrawn (rewrapped by a resize)
  int extendDepth_ = 0;   // ExtendTo calls open
  int drawingRow_ = -1;   // the row DrawRow is drawing
  bool rewrapsOnResize_ = true;
  // The terminal's cursor stands before cell cursorCell_ of the row whose first line is
  // cursorRowLine_ (the cell's place as the row's text wraps); -1: not known.
  long cursorRowLine_ = -1;
  int cursorCell_ = -1;
  DrawnRow left_{};  // the row that left the model last; its lines end at top_
};

struct TerminalRenderer::Layout {
  long top = 0, lowest = 0, cursorLine = 0, floor = 0, cursorRowLine = -1;
  int cursorColumn = 0, usedRows = 0, drawnTop = 0, style = -1, cursorShown = 1, cursorCell = -1;
  int columns = TextScreen::kColumns;  // the terminal's width the lines were drawn for
  std::array<DrawnRow, TextScreen::kRows> drawn{};
  DrawnRow left{};
};

}  // namespace venko
