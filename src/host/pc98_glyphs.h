// What a cell of the PC-98 text screen shows, as text for a terminal or a file: UTF-8, or
// the Shift-JIS bytes themselves when the locale's code set is Shift-JIS. Every cell gives
// as many columns as it takes on the PC-98 (a two-cell character gives two), and nothing
// a cell holds ever comes out as a control byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/text_screen.h"

namespace venko {

enum class GlyphCodeSet : std::uint8_t { kUtf8, kShiftJis };

// The code set for a locale's code set name (nl_langinfo(CODESET)): Shift-JIS for its
// names (SHIFT_JIS, SJIS, CP932, WINDOWS-31J, ...), UTF-8 otherwise.
GlyphCodeSet GlyphCodeSetOfName(std::string_view codeSetName);
// The code set of the current LC_CTYPE locale (the program calls setlocale first).
GlyphCodeSet GlyphCodeSetOfLocale();

class Pc98Glyphs {
 public:
  explicit Pc98Glyphs(GlyphCodeSet codeSet) : codeSet_(codeSet) {}

  // Appends what cells [begin, end) of the row show. A two-cell character comes out at its
  // left half; a right half without its left half shows as a blank; a hidden cell (visible
  // bit clear) shows as blanks.
  void AppendCells(const ScreenRow& row, int begin, int end, std::string& out);

 private:
  void AppendSingleByte(unsigned byte, std::string& out) const;
  void AppendOneCellCode(unsigned lead, unsigned trail, std::string& out) const;
  void AppendTwoCellCode(std::uint16_t code, std::string& out);
  void ConvertTwoCellCode(std::uint16_t code, std::string& out) const;

  GlyphCodeSet codeSet_;
  // Converted two-cell codes, filled on first use so that iconv sees each code once.
  struct CachedGlyph {
    std::uint8_t length = 0;  // 0: not converted yet
    char bytes[7] = {};
  };
  std::vector<CachedGlyph> cache_;
};

}  // namespace venko
