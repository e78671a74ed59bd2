#include "host/plain_renderer.h"

namespace venko {

PlainRenderer::PlainRenderer(const TextScreen& screen, OutputSink& sink, GlyphCodeSet codeSet)
    : screen_(screen), sink_(sink), glyphs_(codeSet) {
  buffer_.reserve(kBlockSize + 1024);
}

void PlainRenderer::RowScrolledOut(const ScreenRow& row) {
  AppendRow(row, buffer_);
  if (buffer_.size() >= kBlockSize) Flush();
}

void PlainRenderer::AppendRow(const ScreenRow& row, std::string& out) const {
  const std::size_t start = out.size();
  glyphs_.AppendCells(row, 0, TextScreen::kColumns, out);
  const std::size_t last = out.find_last_not_of(' ');
  out.resize(last == std::string::npos || last < start ? start : last + 1);
  out.push_back('\n');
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
  const int last = LastRowToWrite();
  for (int row = 0; row <= last; ++row) AppendRow(screen_.Row(row), tail);
  return tail;
}

void PlainRenderer::Flush() {
  if (!buffer_.empty()) sink_.Write(buffer_);
  buffer_.clear();
}

void PlainRenderer::Finish() {
  if (!finished_) {
    finished_ = true;
    const int last = LastRowToWrite();
    for (int row = 0; row <= last; ++row) AppendRow(screen_.Row(row), buffer_);
  }
  Flush();
}

}  // namespace venko
