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

// A terminal only rewraps lines that do not fit its width: when every row took one line and
// still fits, the lines stand where they were and the rows that changed are drawn in place.
// Otherwise lines above the terminal's cursor may have moved: they are left as they are
// (they hold rows drawn in their final state, the renderer draws a row as it leaves), and
// the lines from the cursor's down are drawn afresh. Lines the terminal has not been given
// yet (below the lowest) are never held back.
void TerminalRenderer::Resized(int columns, int rows) {
  const int oldColumns = std::clamp(terminalColumns_, 1, TextScreen::kColumns);
  SetTerminalSize(columns, rows);
  cursorColumn_ = -1;
  style_ = -1;
  bool rewraps = false;
  for (int row = 0; row < TextScreen::kRows && !rewraps; ++row) {
    const DrawnRow& drawn = DrawnAt(row);
    rewraps = drawn.height > 1 || (terminalColumns_ != oldColumns && terminalColumns_ < TextScreen::kColumns &&
                                   (!drawn.known || WrapOf(drawn.cells, DrawnEnd(drawn.cells), false).line > 0));
  }
  if (!rewraps) return;
  if (rewrapsOnResize_ && terminalColumns_ != oldColumns && FollowRewrap(oldColumns)) return;
  floor_ = std::max(floor_, std::min({LineOf(screen_.CursorRow()), cursorLine_, lowest_ + 1}));
  for (int row = 0; row < TextScreen::kRows; ++row) {
    if (LineOf(row) + Drawn(row).height - 1 >= floor_) Drawn(row).known = false;
  }
}

int TerminalRenderer::RewrappedHeight(const DrawnRow& drawn, int oldColumns) const {
  const int end = DrawnEnd(drawn.cells);
  const int textLines = WrapAt(drawn.cells, end, false, oldColumns).line + 1;
  const int blankLines = std::max(drawn.height - textLines, 0);  // lines below the text, made with NEL
  return WrapOf(drawn.cells, end, false).line + 1 + blankLines;
}

// The terminal rewrapped its lines at the new width and kept its cursor at the character it
// was at: from the row the cursor is in down, each drawn row now takes the lines its text
// wraps into at the new width, in the same order, and nothing needs drawing again. The lines
// above the cursor's row (rewrapped as well, maybe into the scrollback) are never gone back
// to. Only where the cursor stands in a row whose drawing is known can the rows be followed;
// false otherwise.
bool TerminalRenderer::FollowRewrap(int oldColumns) {
  if (cursorCell_ < 0 || cursorLine_ < cursorRowLine_) return false;
  const bool inLeftRow = cursorRowLine_ == top_ - left_.height && cursorLine_ < top_;
  int first = 0;  // the model row below the cursor's row, or the cursor's row itself
  const DrawnRow* cursorRow = &left_;
  if (!inLeftRow) {
    while (first < TextScreen::kRows && LineOf(first) < cursorRowLine_) ++first;
    if (first == TextScreen::kRows || LineOf(first) != cursorRowLine_) return false;
    cursorRow = &Drawn(first);
  }
  if (!cursorRow->known) return false;
  const int newHeight = RewrappedHeight(*cursorRow, oldColumns);
  const int offset = std::min(WrapOf(cursorRow->cells, cursorCell_, false).line, newHeight - 1);
  // The cursor's row keeps its first line; the lines after it move with the rewrapping.
  long oldAt = inLeftRow ? top_ : cursorRowLine_;
  long newAt = inLeftRow ? cursorRowLine_ + newHeight : cursorRowLine_;
  long newLowest = -1;
  if (inLeftRow && lowest_ < top_) newLowest = cursorRowLine_ + std::min(lowest_ - cursorRowLine_, static_cast<long>(newHeight - 1));
  if (inLeftRow) top_ = newAt;
  for (int row = first; row < TextScreen::kRows; ++row) {
    DrawnRow& drawn = Drawn(row);
    const int oldHeight = drawn.height;
    if (drawn.known) drawn.height = RewrappedHeight(drawn, oldColumns);
    if (newLowest < 0 && lowest_ < oldAt + oldHeight) newLowest = newAt + std::min(lowest_ - oldAt, static_cast<long>(drawn.height - 1));
    oldAt += oldHeight;
    newAt += drawn.height;
  }
  if (newLowest < 0) newLowest = newAt + (lowest_ - oldAt);
  cursorLine_ = cursorRowLine_ + offset;
  lowest_ = std::max(newLowest, cursorLine_);
  floor_ = std::max(floor_, cursorRowLine_);
  // A row the terminal's content is not known for is drawn afresh, and so is every row below it.
  bool unknownAbove = false;
  for (int row = first; row < TextScreen::kRows; ++row) {
    unknownAbove = unknownAbove || !Drawn(row).known;
    if (unknownAbove) Drawn(row).known = false;
  }
  if (!sink_.Dropping()) taken_ = Taken{top_, lowest_, cursorLine_};
  return true;
}

void TerminalRenderer::SetCursorVisible(bool visible) { cursorVisible_ = visible; }

TerminalRenderer::Layout TerminalRenderer::SaveLayout() const {
  return Layout{top_,        lowest_,       cursorLine_, floor_,  cursorRowLine_, cursorColumn_, usedRows_,
                drawnTop_,   style_,        cursorShown_, cursorCell_, terminalColumns_, drawn_,        left_};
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
  cursorRowLine_ = layout.cursorRowLine;
  cursorCell_ = layout.cursorCell;
  left_ = layout.left;
  taken_ = Taken{top_, lowest_, cursorLine_};
  if (layout.columns != terminalColumns_) {
    const int columns = terminalColumns_;
    terminalColumns_ = layout.columns;
    Resized(columns, terminalRows_);
  }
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

// The top row leaves the model: it is drawn in its final state now, as the terminal line
// it is on will no longer be followed. Then every model row moves one line down the
// terminal, which is where its content already is.
void TerminalRenderer::RowScrolledOut(const ScreenRow& row) {
  if (usedRows_ > 0) {
    if (top_ > lowest_) ExtendTo(top_);
    if (Visible(top_) && NeedsDrawing(0, row)) DrawRow(0, row);
  }
  left_ = Drawn(0);
  top_ += left_.height;
  drawnTop_ = (drawnTop_ + 1) % TextScreen::kRows;
  Drawn(TextScreen::kRows - 1) = DrawnRow{};
  usedRows_ = std::max(usedRows_ - 1, 0);
  HandOut();
}

void TerminalRenderer::Flush() {
  // The cursor's row is used once the cursor has left the home position: a fresh model
  // draws nothing at all.
  if (screen_.CursorRow() > 0 || screen_.CursorColumn() > 0) {
    usedRows_ = std::max(usedRows_, screen_.CursorRow() + 1);
  }
  // The cursor's row takes the line the cursor is on, also past the row's text.
  const int cursorRow = screen_.CursorRow();
  const WrapPoint cursor = WrapOf(screen_.Row(cursorRow), screen_.CursorColumn(), true);
  const int cursorLines = cursor.line + 1;
  if (cursorLines > Drawn(cursorRow).height) {
    Drawn(cursorRow).height = cursorLines;
    for (int row = cursorRow; row < TextScreen::kRows; ++row) Drawn(row).known = false;
  }
  for (int row = 0; row < usedRows_; ++row) {
    const long line = LineOf(row);
    if (line > lowest_) ExtendTo(line);
    const ScreenRow& cells = screen_.Row(row);
    if (Visible(line) && NeedsDrawing(row, cells)) DrawRow(row, cells);
    HandOut();
  }
  const long cursorLine = LineOf(cursorRow) + std::min(cursor.line, Drawn(cursorRow).height - 1);
  const long reachable = std::clamp(cursorLine, lowest_ - terminalRows_ + 1, lowest_);
  MoveToLine(reachable);
  MoveToColumn(std::min(cursor.column, terminalColumns_ - 1));
  if (reachable == cursorLine && cursor.line < Drawn(cursorRow).height && cursor.column < terminalColumns_) {
    cursorRowLine_ = LineOf(cursorRow);
    cursorCell_ = screen_.CursorColumn();
  }
  if (cursorShown_ != (cursorVisible_ ? 1 : 0)) {
    out_.append(cursorVisible_ ? "\x1b[?25h" : "\x1b[?25l");
    cursorShown_ = cursorVisible_ ? 1 : 0;
  }
  if (bell_) out_.push_back('\a');
  bell_ = false;
  WriteOut();
}

// Each piece is one synchronized update of its own.
void TerminalRenderer::WriteOut() {
  if (out_.empty()) return;
  if (synchronized_) {
    out_.insert(0, "\x1b[?2026h");
    out_.append("\x1b[?2026l");
  }
  sink_.Write(out_);
  out_.clear();
  if (!sink_.Dropping()) taken_ = Taken{top_, lowest_, cursorLine_};
  const std::size_t wanted = sink_.PieceBytes();
  pieceBytes_ = wanted > 0 ? std::min(wanted, kPieceBytes) : kPieceBytes;
}

void TerminalRenderer::RedrawAfterDrop() {
  out_.clear();
  // From the terminal's cursor to the first line of the model that is still on its screen;
  // a line below the lowest the terminal has is made with a line end (a cursor move would
  // stop at the screen's bottom, over the last row the terminal took).
  const long first = std::max(taken_.top, taken_.lowest - terminalRows_ + 1);
  const long within = std::min(first, taken_.lowest);
  std::string bytes = "\x1b[0m";
  if (taken_.cursorLine > within) bytes += "\x1b[" + std::to_string(taken_.cursorLine - within) + "A";
  if (taken_.cursorLine < within) bytes += "\x1b[" + std::to_string(within - taken_.cursorLine) + "B";
  bytes += "\r";
  for (long line = within; line < first; ++line) bytes += kNextLine;
  bytes += "\x1b[J";
  RequestFullRedraw();
  out_ = bytes;
}

void TerminalRenderer::RequestFullRedraw() {
  top_ = 0;
  lowest_ = 0;
  floor_ = 0;
  cursorLine_ = 0;
  cursorColumn_ = -1;
  cursorCell_ = -1;
  left_ = DrawnRow{};
  for (DrawnRow& drawn : drawn_) drawn.known = false;
  style_ = -1;
  cursorShown_ = -1;
  taken_ = Taken{};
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
  for (long l = lowest_; l < line; ++l) tail += kNextLine;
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
  WriteOut();
}

bool TerminalRenderer::NeedsDrawing(int row, const ScreenRow& cells) {
  const DrawnRow& drawn = Drawn(row);
  return !drawn.known || drawn.cells != cells;
}

int TerminalRenderer::DrawnEnd(const ScreenRow& cells) {
  int end = TextScreen::kColumns;
  while (end > 0 && IsPlainBlank(cells[end - 1])) --end;
  return end;
}

// Follows the terminal's auto-wrap over the cells before `column`: a two-cell character that
// does not fit on the line goes to the next one whole. The point after a full line is at its
// margin (where the terminal's cursor waits); with startsLine the cell `column` itself is
// meant, which then begins the next line.
TerminalRenderer::WrapPoint TerminalRenderer::WrapAt(const ScreenRow& cells, int column, bool startsLine, int columns) {
  WrapPoint at;
  for (int c = 0; c < column && c < TextScreen::kColumns;) {
    const int width = cells[c].part == CellPart::kLeftHalf && c + 1 < TextScreen::kColumns ? 2 : 1;
    if (at.column + width > columns) {
      ++at.line;
      at.column = 0;
    }
    at.column += width;
    c += width;
  }
  if (startsLine && at.column >= columns) {
    ++at.line;
    at.column = 0;
  }
  return at;
}

// Draws a row from column 1: runs of cells of one look, written on as the terminal wraps them,
// then erase to the end of the line and of any line the row took before and needs no more.
void TerminalRenderer::DrawRow(int row, const ScreenRow& cells) {
  const int outerRow = drawingRow_;
  drawingRow_ = row;
  const int end = DrawnEnd(cells);
  const WrapPoint stop = WrapOf(cells, end, false);
  const int needed = stop.line + 1;
  if (needed > Drawn(row).height) {
    // The rows below move down: their lines are drawn anew.
    Drawn(row).height = needed;
    for (int below = row + 1; below < TextScreen::kRows; ++below) Drawn(below).known = false;
  }
  const int height = Drawn(row).height;
  const long line = LineOf(row);
  if (line + height - 1 > lowest_) ExtendTo(line + height - 1);
  MoveToLine(line);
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
  const int endLine = stop.line;
  cursorLine_ = line + endLine;
  // On a full line the cursor waits at the margin, where erasing would take the last column.
  if (stop.column < terminalColumns_) out_.append("\x1b[K");
  cursorColumn_ = -1;
  cursorRowLine_ = line;
  cursorCell_ = end;
  for (int extra = endLine + 1; extra < height; ++extra) {
    MoveToLine(line + extra);
    MoveToColumn(0);
    out_.append("\x1b[K");
  }
  Drawn(row).cells = cells;
  Drawn(row).known = true;
  drawingRow_ = outerRow;
}

// Adds terminal lines below the lowest one until `line` exists. A line about to leave
// the terminal's screen gets its last drawing first.
// Only the outermost extension draws (a row drawn for a leaving line may extend again), and
// never the row being drawn: rows taller than the terminal cannot make it loop.
void TerminalRenderer::ExtendTo(long line) {
  ++extendDepth_;
  while (lowest_ < line) {
    const long leaving = lowest_ + 1 - terminalRows_;
    for (int row = 0; extendDepth_ == 1 && row < usedRows_; ++row) {
      const long first = LineOf(row);
      if (first > leaving) break;
      if (first == leaving && Visible(first) && row != drawingRow_) {
        const ScreenRow& cells = screen_.Row(row);
        if (NeedsDrawing(row, cells)) DrawRow(row, cells);
        break;
      }
    }
    MoveToLine(lowest_);
    SetStyle(kDefaultStyle);  // a new line takes the current background in many terminals
    out_.append(kNextLine);
    cursorLine_ = ++lowest_;
    cursorColumn_ = 0;
    cursorRowLine_ = lowest_;
    cursorCell_ = 0;
    for (int row = 0; row < TextScreen::kRows; ++row) {
      const long first = LineOf(row);
      if (first > lowest_) break;
      if (first + Drawn(row).height - 1 >= lowest_) {
        Drawn(row).known = false;
        break;
      }
    }
  }
  --extendDepth_;
}

void TerminalRenderer::MoveToLine(long line) {
  if (line != cursorLine_) cursorCell_ = -1;
  if (line < cursorLine_) AppendNumberSequence(static_cast<int>(cursorLine_ - line), 'A');
  if (line > cursorLine_) AppendNumberSequence(static_cast<int>(line - cursorLine_), 'B');
  cursorLine_ = line;
}

void TerminalRenderer::MoveToColumn(int column) {
  if (column == cursorColumn_) return;
  cursorCell_ = -1;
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
