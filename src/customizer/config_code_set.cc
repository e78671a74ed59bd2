#include "customizer/config_code_set.h"

#include "machine/charset.h"

namespace venko {

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

bool IsUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    unsigned char second = static_cast<unsigned char>(bytes[i + 1]);
    // The second byte's range rules out overlong forms, surrogates and code points above
    // U+10FFFF.
    unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if (!IsContinuation(static_cast<unsigned char>(bytes[i + k]))) return false;
    }
    i += length;
  }
  return true;
}

ShiftJisConversion ConfigInShiftJis(std::string& bytes) {
  if (IsAscii(bytes) || !IsUtf8(bytes)) return {};
  std::string_view text = bytes;
  // An editor may begin the file with the byte-order mark U+FEFF, which is no text.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string converted;
  std::string line;
  int number = 1;
  for (std::size_t start = 0; start < text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    if (!Utf8ToSjis(text.substr(start, end - start), line)) return {false, number};
    converted += line;
    start = end;
  }
  bytes = std::move(converted);
  return {};
}

}  // namespace venko
