#include "host/plain_renderer.h"

#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace venko {

namespace {

bool IsBlankCell(const Cell& cell) { return cell.code == ' ' && cell.part == CellPart::kSingle; }

// The end of cells [begin, end) without the one-cell blanks at its end, whatever their
// attribute. A row that ends a short line holds dozens of them: they are tested four at a time
// where a cell is laid out as a 32-bit number (code, attribute, part from the low byte up).
int EndWithoutBlanks(const ScreenRow& row, int begin, int end) {
#if defined(__SSE2__)
  if constexpr (kCellIsPackedWord) {
    const __m128i withoutAttribute = _mm_set1_epi32(static_cast<int>(0xFF00FFFFu));
    const __m128i blank = _mm_set1_epi32(' ');
    while (end - 4 >= begin) {
      const __m128i cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&row[end - 4]));
      const __m128i blanks = _mm_cmpeq_epi32(_mm_and_si128(cells, withoutAttribute), blank);
      if (_mm_movemask_epi8(blanks) != 0xFFFF) break;
      end -= 4;
    }
  }
#endif
  while (end > begin && IsBlankCell(row[end - 1])) --end;
  return end;
}

}  // namespace

PlainRenderer::PlainRenderer(const TextScreen& screen, OutputSink& sink, GlyphCodeSet codeSet)
    : screen_(screen), sink_(sink), glyphs_(codeSet) {
  buffer_.reserve(kBlockSize + 1024);
}

void PlainRenderer::RowScrolledOut(const ScreenRow& row) {
  for (SavedScreen& saved : saved_) ++saved.scrolled;
  if (writtenRows_ > 0) {
    --writtenRows_;  // written already, before a child program
    return;
  }
  // The row leaving is still the top row of the screen, with its flow.
  lineOpen_ = AppendRow(row, screen_.Flow(0), buffer_);
  if (buffer_.size() >= kBlockSize) Flush();
}

void PlainRenderer::ScreenReplaced() {
  // Nothing of the new screen has been written; what the saved screen had is noted now.
  if (!saved_.empty() && !saved_.back().replaced) {
    saved_.back().writtenAtReplace = WrittenOfSaved(saved_.back());
    saved_.back().replaced = true;
  }
  writtenRows_ = 0;
}

// The rows of a saved screen written so far: those written when it was saved, and of the
// rows above its cursor those that scrolled off since (each is written as it leaves) and
// those below them written since. Its cursor's row and the rows below it are what the
// program writes next once the screen is back: they count as not written.
int PlainRenderer::WrittenOfSaved(const SavedScreen& saved) const {
  if (saved.replaced) return saved.writtenAtReplace;
  int written = saved.scrolled + writtenRows_;
  if (written > saved.cursorRow) written = saved.cursorRow;
  return written > saved.writtenRows ? written : saved.writtenRows;
}

void PlainRenderer::ScreenSaved() {
  SavedScreen saved;
  saved.writtenRows = writtenRows_;
  saved.cursorRow = screen_.CursorRow();
  saved.lineOpen = lineOpen_;
  if (!saved_.empty()) {
    saved.parentScrolled = saved_.back().scrolled;
    saved.parentReplaced = saved_.back().replaced;
  }
  saved_.push_back(saved);
}

void PlainRenderer::ScreenRestored() {
  if (saved_.empty()) return;
  const SavedScreen saved = saved_.back();
  saved_.pop_back();
  writtenRows_ = WrittenOfSaved(saved);
  // The screen is the one the enclosing save knew when this one was made.
  if (!saved_.empty()) {
    saved_.back().scrolled = saved.parentScrolled;
    saved_.back().replaced = saved.parentReplaced;
  }
  if (writtenRows_ == saved.writtenRows) {
    lineOpen_ = saved.lineOpen;
  } else {
    const RowFlow& flow = screen_.Flow(writtenRows_ - 1);
    lineOpen_ = flow.wrapsAfter > flow.recordEndsAfter;
  }
}

void PlainRenderer::WriteShownRows() {
  if (finished_) return;
  for (int row = writtenRows_; row < screen_.CursorRow(); ++row) {
    lineOpen_ = AppendRow(screen_.Row(row), screen_.Flow(row), buffer_);
  }
  if (writtenRows_ < screen_.CursorRow()) writtenRows_ = screen_.CursorRow();
  Flush();
}

void PlainRenderer::AppendLine(const ScreenRow& row, int begin, int end, std::string& out) const {
  const std::size_t start = out.size();
  // Blank cells at the end are trimmed unconverted (a one-cell blank is written as a blank,
  // shown or hidden); what the conversion leaves at the end is trimmed after it.
  end = EndWithoutBlanks(row, begin, end);
  glyphs_.AppendCells(row, begin, end, out);
  const std::size_t last = out.find_last_not_of(' ');
  out.resize(last == std::string::npos || last < start ? start : last + 1);
  out.push_back('\n');
}

bool PlainRenderer::AppendRow(const ScreenRow& row, const RowFlow& flow, std::string& out) const {
  int begin = 0;
  if (flow.recordEndsAfter > 0) {
    AppendLine(row, 0, flow.recordEndsAfter, out);
    begin = flow.recordEndsAfter;
  }
  if (flow.wrapsAfter > begin) {
    // The text goes on in the next row: its blanks are part of it, nothing is trimmed.
    glyphs_.AppendCells(row, begin, flow.wrapsAfter, out);
    return true;
  }
  // What follows a record's end in its row is only a line when it holds text.
  const std::size_t start = out.size();
  AppendLine(row, begin, TextScreen::kColumns, out);
  if (begin > 0 && out.size() == start + 1) out.resize(start);
  return false;
}

void PlainRenderer::AppendScreenRows(std::string& out) const {
  bool open = lineOpen_;
  const int last = LastRowToWrite();
  for (int row = writtenRows_; row <= last; ++row) open = AppendRow(screen_.Row(row), screen_.Flow(row), out);
  // The output's last line ends, also when the screen's wrap left it open.
  if (open) out.push_back('\n');
}

// The rows still on the screen that belong to the output: down to the lower of the last row
// that holds text and the row above the cursor.
int PlainRenderer::LastRowToWrite() const {
  int last = screen_.CursorRow() - 1;
  for (int row = TextScreen::kRows - 1; row > last; --row) {
    if (!TextScreen::RowText(screen_.Row(row)).empty()) return row;
  }
  return last;
}

std::string PlainRenderer::TailBytes() const {
  std::string tail;
  if (finished_) return tail;
  AppendScreenRows(tail);
  return tail;
}

void PlainRenderer::Flush() {
  if (!buffer_.empty()) sink_.Write(buffer_);
  buffer_.clear();
}

void PlainRenderer::Finish() {
  if (!finished_) {
    finished_ = true;
    AppendScreenRows(buffer_);
  }
  Flush();
}

}  // namespace venko
