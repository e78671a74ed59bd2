#include "host/terminal_renderer.h"

#include <algorithm>

namespace venko {
namespace {

// A cell's look: the attribute byte's colour, blink, reverse and underline bits; a hidden
// cell looks like a plain blank.
constexpr int kDefaultStyle = kAttrByteWhite & 0xE0;

int StyleOf(const Cell& cell) {
  if ((cell.attribute & kAttrByteVisible) == 0) return kDefaultStyle;
  return cell.attribute & (0xE0 | kAttrByteBlink | kAttrByteReverse | kAttrByteUnderline);
}

// A cell that shows nothing on a default background.
bool IsPlainBlank(const Cell& cell) {
  if ((cell.attribute & kAttrByteVisible) == 0) return true;
  const bool blank = cell.code == ' ' && cell.part == CellPart::kSingle;
  return blank && (cell.attribute & (kAttrByteReverse | kAttrByteUnderline)) == 0;
}

// PC-98 colour bits (5 blue, 6 red, 7 green) to the ANSI colour number (1 red, 2 green,
// 4 blue).
int AnsiColourOf(int style) {
  return ((style & 0x40) ? 1 : 0) | ((style & 0x80) ? 2 : 0) | ((style & 0x20) ? 4 : 0);
}

}  // namespace

TerminalRenderer::TerminalRenderer(const TextScreen& screen, OutputSink& sink, GlyphCodeSet codeSet)
    : screen_(screen), sink_(sink), glyphs_(codeSet) {}

void TerminalRenderer::SetTerminalSize(int columns, int rows) {
  terminalColumns_ = std::clamp(columns, 1, TextScreen::kColumns);
  terminalRows_ = std::max(rows, 1);
}

void TerminalRenderer::Resized(int columns, int rows) {
  SetTerminalSize(columns, rows);
  floor_ = std::max(floor_, LineOf(screen_.CursorRow()));
  for (int row = std::max(0, static_cast<int>(floor_ - top_)); row < TextScreen::kRows; ++row) Drawn(row).known = false;
  cursorColumn_ = -1;
  style_ = -1;
}

void TerminalRenderer::SetCursorVisible(bool visible) { cursorVisible_ = visible; }

TerminalRenderer::Layout TerminalRenderer::SaveLayout() const {
  return Layout{top_, lowest_, cursorLine_, floor_, cursorColumn_, usedRows_, drawnTop_, style_, cursorShown_, drawn_};
}

void TerminalRenderer::RestoreLayout(const Layout& layout) {
  top_ = layout.top;
  lowest_ = layout.lowest;
  cursorLine_ = layout.cursorLine;
  floor_ = layout.floor;
  cursorColumn_ = layout.cursorColumn;
  usedRows_ = layout.usedRows;
  drawnTop_ = layout.drawnTop;
  style_ = layout.style;
  cursorShown_ = layout.cursorShown;
  drawn_ = layout.drawn;
}

void TerminalRenderer::RowChanged(int row) { usedRows_ = std::max(usedRows_, row + 1); }

void TerminalRenderer::ScreenReplaced() {
  for (int row = TextScreen::kRows - 1; row >= usedRows_; --row) {
    if (!TextScreen::RowText(screen_.Row(row)).empty()) {
      usedRows_ = row + 1;
      break;
    }
  }
}

void TerminalRenderer::Bell() { bell_ = true; }

void TerminalRenderer::QueueControl(std::string_view sequence) { out_.append(sequence); }

// The top row leaves the model: it is drawn in its final state now, as the terminal line
// it is on will no longer be followed. Then every model row moves one line down the
// terminal, which is where its content already is.
void TerminalRenderer::RowScrolledOut(const ScreenRow& row) {
  if (usedRows_ > 0) {
    if (top_ > lowest_) ExtendTo(top_);
    if (Visible(top_) && NeedsDrawing(0, row)) DrawRow(0, row);
  }
  ++top_;
  drawnTop_ = (drawnTop_ + 1) % TextScreen::kRows;
  Drawn(TextScreen::kRows - 1) = DrawnRow{};
  usedRows_ = std::max(usedRows_ - 1, 0);
}

void TerminalRenderer::Flush() {
  // The cursor's row is used once the cursor has left the home position: a fresh model
  // draws nothing at all.
  if (screen_.CursorRow() > 0 || screen_.CursorColumn() > 0) {
    usedRows_ = std::max(usedRows_, screen_.CursorRow() + 1);
  }
  for (int row = 0; row < usedRows_; ++row) {
    const long line = LineOf(row);
    if (line > lowest_) ExtendTo(line);
    const ScreenRow& cells = screen_.Row(row);
    if (Visible(line) && NeedsDrawing(row, cells)) DrawRow(row, cells);
  }
  MoveToLine(std::max(LineOf(screen_.CursorRow()), lowest_ - terminalRows_ + 1));
  MoveToColumn(std::min(screen_.CursorColumn(), terminalColumns_ - 1));
  if (cursorShown_ != (cursorVisible_ ? 1 : 0)) {
    out_.append(cursorVisible_ ? "\x1b[?25h" : "\x1b[?25l");
    cursorShown_ = cursorVisible_ ? 1 : 0;
  }
  if (bell_) out_.push_back('\a');
  bell_ = false;
  if (!out_.empty()) {
    if (synchronized_) {
      out_.insert(0, "\x1b[?2026h");
      out_.append("\x1b[?2026l");
    }
    sink_.Write(out_);
  }
  out_.clear();
}

void TerminalRenderer::RequestFullRedraw() {
  top_ = 0;
  lowest_ = 0;
  floor_ = 0;
  cursorLine_ = 0;
  cursorColumn_ = -1;
  for (DrawnRow& drawn : drawn_) drawn.known = false;
  style_ = -1;
  cursorShown_ = -1;
}

// The line below the output: below the last row with text, and not above the cursor.
long TerminalRenderer::FinalLine() const {
  int lastText = -1;
  for (int row = TextScreen::kRows - 1; row >= 0; --row) {
    if (!TextScreen::RowText(screen_.Row(row)).empty()) {
      lastText = row;
      break;
    }
  }
  return LineOf(std::max(lastText + 1, screen_.CursorRow()));
}

std::string TerminalRenderer::TailBytes() const {
  std::string tail = "\x1b[0m";
  const long line = FinalLine();
  const long reachable = std::min(line, lowest_);
  const auto move = [&tail](long count, char final) {
    if (count <= 0) return;
    tail += "\x1b[";
    if (count != 1) tail += std::to_string(count);
    tail.push_back(final);
  };
  move(cursorLine_ - reachable, 'A');
  move(reachable - cursorLine_, 'B');
  tail.push_back('\r');
  for (long l = lowest_; l < line; ++l) tail += "\r\n";
  return tail;
}

void TerminalRenderer::Finish() {
  Flush();
  const long line = FinalLine();
  if (line > lowest_) {
    ExtendTo(line);
    out_.append("\x1b[K");
  }
  MoveToLine(line);
  MoveToColumn(0);
  SetStyle(kDefaultStyle);
  out_.append("\x1b[?25h");
  cursorShown_ = 1;
  if (!out_.empty()) sink_.Write(out_);
  out_.clear();
}

bool TerminalRenderer::NeedsDrawing(int row, const ScreenRow& cells) {
  const DrawnRow& drawn = Drawn(row);
  return !drawn.known || drawn.cells != cells;
}

// Draws a row from column 1: runs of cells of one look, then erase to the end of the line.
void TerminalRenderer::DrawRow(int row, const ScreenRow& cells) {
  int end = TextScreen::kColumns;
  while (end > 0 && IsPlainBlank(cells[end - 1])) --end;
  if (end > terminalColumns_) {
    end = terminalColumns_;
    if (cells[end - 1].part == CellPart::kLeftHalf) --end;  // a two-cell character cut in half
  }
  MoveToLine(LineOf(row));
  MoveToColumn(0);
  int begin = 0;
  while (begin < end) {
    const int style = StyleOf(cells[begin]);
    int next = begin + 1;
    while (next < end && (cells[next].part == CellPart::kRightHalf || StyleOf(cells[next]) == style)) ++next;
    SetStyle(style);
    glyphs_.AppendCells(cells, begin, next, out_);
    begin = next;
  }
  SetStyle(kDefaultStyle);
  // On a full line the cursor waits at the margin, where erasing would take the last column.
  if (end < terminalColumns_) out_.append("\x1b[K");
  cursorColumn_ = -1;
  Drawn(row) = DrawnRow{cells, true};
}

// Adds terminal lines below the lowest one until `line` exists. A line about to leave
// the terminal's screen gets its last drawing first.
void TerminalRenderer::ExtendTo(long line) {
  while (lowest_ < line) {
    const long leaving = lowest_ + 1 - terminalRows_;
    if (leaving >= top_ && leaving < top_ + usedRows_) {
      const int row = static_cast<int>(leaving - top_);
      const ScreenRow& cells = screen_.Row(row);
      if (NeedsDrawing(row, cells)) DrawRow(row, cells);
    }
    MoveToLine(lowest_);
    SetStyle(kDefaultStyle);  // a new line takes the current background in many terminals
    out_.append("\r\n");
    cursorLine_ = ++lowest_;
    cursorColumn_ = 0;
    const long row = lowest_ - top_;
    if (row >= 0 && row < TextScreen::kRows) Drawn(static_cast<int>(row)).known = false;
  }
}

void TerminalRenderer::MoveToLine(long line) {
  if (line < cursorLine_) AppendNumberSequence(static_cast<int>(cursorLine_ - line), 'A');
  if (line > cursorLine_) AppendNumberSequence(static_cast<int>(line - cursorLine_), 'B');
  cursorLine_ = line;
}

void TerminalRenderer::MoveToColumn(int column) {
  if (column == cursorColumn_) return;
  out_.push_back('\r');
  if (column > 0) AppendNumberSequence(column, 'C');
  cursorColumn_ = column;
}

void TerminalRenderer::SetStyle(int style) {
  if (style == style_) return;
  style_ = style;
  out_.append("\x1b[0");
  const int colour = AnsiColourOf(style);
  if (colours_ && colour != 7) {  // white is the terminal's own foreground
    out_.append(";3");
    out_.push_back(static_cast<char>('0' + colour));
  }
  if (style & kAttrByteReverse) out_.append(";7");
  if (style & kAttrByteBlink) out_.append(";5");
  if (style & kAttrByteUnderline) out_.append(";4");
  out_.push_back('m');
}

void TerminalRenderer::AppendNumberSequence(int number, char final) {
  out_.append("\x1b[");
  if (number != 1) out_.append(std::to_string(number));
  out_.push_back(final);
}

}  // namespace venko
