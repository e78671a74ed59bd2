#include "host/plain_renderer.h"

namespace venko {

PlainRenderer::PlainRenderer(const TextScreen& screen, OutputSink& sink, GlyphCodeSet codeSet)
    : screen_(screen), sink_(sink), glyphs_(codeSet) {
  buffer_.reserve(kBlockSize + 1024);
}

void PlainRenderer::RowScrolledOut(const ScreenRow& row) {
  AppendLine(row);
  if (buffer_.size() >= kBlockSize) Flush();
}

void PlainRenderer::AppendLine(const ScreenRow& row) {
  const std::size_t start = buffer_.size();
  glyphs_.AppendCells(row, 0, TextScreen::kColumns, buffer_);
  const std::size_t last = buffer_.find_last_not_of(' ');
  buffer_.resize(last == std::string::npos || last < start ? start : last + 1);
  buffer_.push_back('\n');
}

void PlainRenderer::Flush() {
  if (!buffer_.empty()) sink_.Write(buffer_);
  buffer_.clear();
}

void PlainRenderer::Finish() {
  if (!finished_) {
    finished_ = true;
    int last = screen_.CursorRow() - 1;
    for (int row = TextScreen::kRows - 1; row > last; --row) {
      if (!TextScreen::RowText(screen_.Row(row)).empty()) {
        last = row;
        break;
      }
    }
    for (int row = 0; row <= last; ++row) AppendLine(screen_.Row(row));
  }
  Flush();
}

}  // namespace venko
