/*
 * Upper-cases and compares Shift-JIS text, folding whole strings through UpperName, while the
 * prefix test folds byte by byte.
 */
#include "common/sjis.h"

#include <cstring>

namespace venko::sjis {

void UpperName(char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    // A trail byte can equal a small letter: 83h 61h must not become 83h 41h.
    if (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < length) {
      ++i;
      continue;
    }
    text[i] = UpperAscii(text[i]);
  }
}

void UpperText(char* text) { UpperName(text, std::strlen(text)); }

std::string Upper(std::string_view text) {
  std::string out(text);
  UpperName(out.data(), out.size());
  return out;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) { return a.size() == b.size() && Upper(a) == Upper(b); }

// The key must already be in capitals, since only the text is folded.
bool StartsWithIgnoringCase(std::string_view text, std::string_view upperKey) {
  if (text.size() < upperKey.size()) return false;
  for (std::size_t i = 0; i < upperKey.size(); ++i) {
    if (UpperAscii(text[i]) != upperKey[i]) return false;
  }
  return true;
}

// A lead byte that ends the text counts as 1, so stepping never passes the end.
std::size_t CharLength(std::string_view text, std::size_t i) {
  if (i + 1 < text.size() && IsLeadByte(static_cast<unsigned char>(text[i]))) return 2;
  return 1;
}

}  // namespace venko::sjis
