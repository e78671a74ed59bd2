/*
 * Reads the text fields, the two byte-pair numbers and the record list out of a block's raw bytes.
 * Nothing is copied: the views returned point into the block and last only as long as it does.
 */
#include "common/custom_block.h"

#include <cstring>

namespace venko {

std::string_view BlockText(const char (&field)[kBlockTextSize]) {
  const void* nul = std::memchr(field, '\0', kBlockTextSize);
  std::size_t n = nul ? static_cast<const char*>(nul) - field : kBlockTextSize;
  return {field, n};
}

std::uint16_t BlockFlags(const CustomBlock& block) {
  return static_cast<std::uint16_t>(block.flags[0] | (block.flags[1] << 8));
}

std::int16_t BlockSwait(const CustomBlock& block) {
  return static_cast<std::int16_t>(block.swait[0] | (block.swait[1] << 8));
}

std::optional<BlockRecord> RecordWalk::Next() {
  constexpr std::size_t kHeader = 3;
  if (position_ + kHeader > area_.size()) return std::nullopt;
  const std::uint8_t* record = area_.data() + position_;
  std::size_t length = record[2];
  if (length == 0) return std::nullopt;
  // The texts take length + 1 bytes after the header; the final NUL must lie inside the area.
  if (position_ + kHeader + length + 1 > area_.size()) return std::nullopt;
  const char* texts = reinterpret_cast<const char*>(record + kHeader);
  std::size_t first = strnlen(texts, length);
  BlockRecord out{record[0], record[1], {texts, first}, {}};
  if (first < length) {
    const char* second = texts + first + 1;
    out.secondText = {second, strnlen(second, length - first - 1)};
  }
  // Besides the length there are four bytes: two masks, the length byte and the final NUL. A
  // record with the texts "a" and "bc" has length 4 and takes 8 bytes.
  position_ += length + 4;
  return out;
}

}  // namespace venko
