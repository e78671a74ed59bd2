#include "host/plain_renderer.h"

namespace venko {

PlainRenderer::PlainRenderer(const TextScreen& screen, OutputSink& sink, GlyphCodeSet codeSet)
    : screen_(screen), sink_(sink), glyphs_(codeSet) {
  buffer_.reserve(kBlockSize + 1024);
}

void PlainRenderer::RowScrolledOut(const ScreenRow& row) {
  // The row leaving is still the top row of the screen, with its flow.
  lineOpen_ = AppendRow(row, screen_.Flow(0), buffer_);
  if (buffer_.size() >= kBlockSize) Flush();
}

void PlainRenderer::AppendLine(const ScreenRow& row, int begin, int end, std::string& out) const {
  const std::size_t start = out.size();
  // Blank cells at the end are trimmed unconverted (a one-cell blank is written as a blank,
  // shown or hidden); what the conversion leaves at the end is trimmed after it.
  while (end > begin && row[end - 1].code == ' ' && row[end - 1].part == CellPart::kSingle) --end;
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
  for (int row = 0; row <= last; ++row) open = AppendRow(screen_.Row(row), screen_.Flow(row), out);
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
