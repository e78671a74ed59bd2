// Conversion between the host's UTF-8 and the program's Shift-JIS (CP932, glibc iconv).
// Plain ASCII never goes through iconv.
#pragma once

#include <string>
#include <string_view>

namespace venko {

// Opens the two converters now, while descriptors are free (the host calls it at start);
// otherwise they open at their first use.
void OpenConverters();

// True when every byte of text is below 80h: the text is the same in both code sets.
bool IsAscii(std::string_view text);

// Strict UTF-8 to CP932: false when some character has no CP932 code or the input is not
// UTF-8 (out then holds what could be converted, the rest replaced by '_').
bool Utf8ToSjis(std::string_view utf8, std::string& out);

// Strict CP932 to UTF-8: false when the input holds a byte sequence CP932 does not define
// (out then holds the convertible part, each bad character replaced by '?').
bool SjisToUtf8(std::string_view sjis, std::string& out);

}  // namespace venko
