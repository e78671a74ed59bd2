/*
 * Rewrites text one character at a time, copying printable ASCII and well-formed UTF-8 and
 * spelling out the rest in ASCII. Utf8Length decides what counts as well formed.
 */
#include "common/visible_text.h"

namespace venko {
namespace {

// The length of the well-formed UTF-8 sequence at text[i] (no overlong form, no surrogate,
// nothing above U+10FFFF), or 0.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  // C0h and C1h could only begin overlong forms, and F5h and up only values above U+10FFFF, so
  // they get 0 like a stray continuation byte.
  std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  const unsigned char second = byte(i + 1);
  // The second byte settles what the first cannot: E0h 80h would be an overlong form, EDh A0h a
  // surrogate.
  if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0) || (c == 0xF0 && second < 0x90) ||
      (c == 0xF4 && second >= 0x90)) {
    return 0;
  }
  return n;
}

void AppendHex(unsigned char c, std::string& out) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out.push_back(kDigits[c >> 4]);
  out.push_back(kDigits[c & 0x0F]);
}

}  // namespace

std::string VisibleText(std::string_view text, std::size_t maxCharacters) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++characters) {
    // Tested only while input is left, so a text of exactly maxCharacters gets no "...". An escape
    // such as "^[" counts as one character.
    if (characters == maxCharacters) {
      out += "...";
      break;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      out.push_back('^');
      out.push_back(c == 0x7F ? '?' : static_cast<char>(c + 0x40));
      ++i;
      continue;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    std::size_t length = Utf8Length(text, i);
    // U+0080..U+009F (C2 80..C2 9F) are the C1 controls: a terminal may act on them.
    bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (length == 0 || c1) {
      // A malformed sequence gives up one byte only, so a good character right after it is still
      // recognised.
      for (std::size_t k = 0; k < (c1 ? 2u : 1u); ++k) AppendHex(static_cast<unsigned char>(text[i + k]), out);
      i += c1 ? 2 : 1;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace venko
