// Texts between the program's Shift-JIS and the host locale's code set (Shift-JIS itself
// or UTF-8), for names, arguments and messages that cross to the host.
#pragma once

#include <string>
#include <string_view>

#include "machine/charset.h"

namespace venko {

// A program text as the host locale writes it; a character without a code is replaced.
inline std::string LocaleText(std::string_view sjis, bool shiftJisLocale) {
  if (shiftJisLocale) return std::string(sjis);
  std::string out;
  SjisToUtf8(sjis, out);
  return out;
}

// A host text (in the locale's code set) in the program's Shift-JIS.
inline std::string ProgramText(std::string_view text, bool shiftJisLocale) {
  if (shiftJisLocale) return std::string(text);
  std::string out;
  Utf8ToSjis(text, out);
  return out;
}

}  // namespace venko
