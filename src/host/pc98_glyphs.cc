#include "host/pc98_glyphs.h"

#include <langinfo.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/sjis.h"
#include "host/utf8.h"
#include "machine/charset.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace venko {
namespace {

constexpr std::string_view kUnknownOneCell = "?";
constexpr std::string_view kUnknownTwoCellUtf8 = "\xef\xbc\x9f";  // U+FF1F ？
constexpr std::string_view kUnknownTwoCellSjis = "\x81\x48";      // ？

// The first code point of a UTF-8 text (0 when there is none).
char32_t FirstCodePoint(std::string_view utf8) {
  if (utf8.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  if (b(0) < 0x80) return b(0);
  if (b(0) < 0xE0 && utf8.size() >= 2) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
  if (b(0) < 0xF0 && utf8.size() >= 3) return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
  return 0xFFFD;
}

// Half-width katakana byte (A1h-DFh) to U+FF61-U+FF9F.
void AppendHalfWidthKana(unsigned byte, GlyphCodeSet codeSet, std::string& out) {
  if (codeSet == GlyphCodeSet::kShiftJis) {
    out.push_back(static_cast<char>(byte));
  } else {
    AppendUtf8(0xFF61 + (byte - 0xA1), out);
  }
}

// Box drawing U+2500-U+254B: what continues the character into a second column, by its
// right arm: 'l' light, 'h' heavy, 'd' a dashed line (continued by itself), 'n' none.
constexpr std::string_view kBoxRightArm =
    "lhnnddnnddnnlhlh" "nnnnlhlhnnnnlhll" "lhhhnnnnnnnnllhh" "llhhllhhllhhllhh" "llllhlhhhlhh";
static_assert(kBoxRightArm.size() == 0x4C);

void AppendBoxPadding(unsigned index, std::string& out) {
  switch (kBoxRightArm[index]) {
    case 'l': AppendUtf8(0x2500, out); break;
    case 'h': AppendUtf8(0x2501, out); break;
    case 'd': AppendUtf8(0x2500 + index, out); break;
    default: out.push_back(' '); break;
  }
}

// The box character as one ASCII column, for a Shift-JIS terminal that has no
// half-width box characters.
char AsciiBox(unsigned index) {
  // U+2500-U+250B: horizontal and vertical lines, light, heavy and dashed, in pairs.
  if (index < 0x0C) return (index & 2) ? '|' : '-';
  return '+';
}

// The full-width box characters of the common table (849Fh-84BEh), by their index from U+2500.
constexpr unsigned char kSjisBoxIndex[] = {
    0x00, 0x02, 0x0C, 0x10, 0x18, 0x14, 0x1C, 0x2C, 0x24, 0x34, 0x3C, 0x01, 0x03, 0x0F, 0x13, 0x1B,
    0x17, 0x23, 0x33, 0x2B, 0x3B, 0x4B, 0x20, 0x2F, 0x28, 0x37, 0x3F, 0x1D, 0x30, 0x25, 0x38, 0x42,
};

// 85DEh-85FCh: kana the PC-98 draws in one cell that have no half-width code of their
// own, shown as the nearest half-width kana (a voiced one takes two columns).
constexpr const char* kRow85Kana[] = {
    "\xb6\xde", "\xb7\xde", "\xb8\xde", "\xb9\xde", "\xba\xde", "\xbb\xde", "\xbc\xde", "\xbd\xde",
    "\xbe\xde", "\xbf\xde", "\xc0\xde", "\xc1\xde", "\xc2\xde", "\xc3\xde", "\xc4\xde", "\xca\xde",
    "\xca\xdf", "\xcb\xde", "\xcb\xdf", "\xcc\xde", "\xcc\xdf", "\xcd\xde", "\xcd\xdf", "\xce\xde",
    "\xce\xdf", "\xdc",     "\xb2",     "\xb4",     "\xb3\xde", "\xb6",     "\xb9",
};
static_assert(std::size(kRow85Kana) == 0xFC - 0xDE + 1);

// 8694h-869Dh: 〔〕〈〉《》『』【】 drawn half-width, and narrow look-alikes for them.
constexpr char32_t kNarrowBracketsUtf8[] = {'[', ']', 0x2039, 0x203A, 0xAB, 0xBB, 0xFF62, 0xFF63, '[', ']'};
constexpr const char* kNarrowBracketsSjis[] = {"[", "]", "<", ">", "<", ">", "\xa2", "\xa3", "[", "]"};

bool IsPlainVisible(const Cell& cell) {
  return cell.part == CellPart::kSingle && cell.code >= 0x20 && cell.code < 0x7F && (cell.attribute & kAttrByteVisible);
}

// Copies the bytes of the visible printable ASCII cells from row[column] on, up to `end`, to
// out; returns how many. Sixteen cells (four in a shorter span) are tested at once where a
// cell is laid out as a 32-bit number (code, attribute, part from the low byte up): such a
// cell is plain when the number with only the visible bit of its attribute kept lies in
// 10020h..1007Eh (the code a printable byte, the part, in the top byte, kSingle, the visible
// bit set); the codes are then packed into one store. The last few cells go in a step that
// ends with the span and so covers some cells again, rather than one by one.
int CopyPlainRun(const ScreenRow& row, int column, int end, char* out) {
  int at = column;
#if defined(__SSE2__)
  if constexpr (kCellIsPackedWord) {
    constexpr int kVisible = int{kAttrByteVisible} << 16;
    const __m128i codeVisibleAndPart = _mm_set1_epi32(static_cast<int>(0xFF00FFFFu) | kVisible);
    const __m128i belowPlain = _mm_set1_epi32(kVisible | 0x1F);
    const __m128i abovePlain = _mm_set1_epi32(kVisible | 0x7F);
    const __m128i visible = _mm_set1_epi32(kVisible);
    // Four cells' test, and their codes once they passed. The parts are 0-2, so the numbers
    // are positive as the signed comparisons and packs want.
    struct Four {
      __m128i plain, codes;
    };
    auto four = [&](const Cell* cells) {
      const __m128i kept = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells)), codeVisibleAndPart);
      return Four{_mm_and_si128(_mm_cmpgt_epi32(kept, belowPlain), _mm_cmplt_epi32(kept, abovePlain)),
                  _mm_sub_epi32(kept, visible)};
    };
    // Sixteen cells from row[from] on as bytes at to; false, writing nothing, unless all are
    // plain.
    auto sixteen = [&](int from, char* to) {
      const Four a = four(&row[from]), b = four(&row[from + 4]), c = four(&row[from + 8]), d = four(&row[from + 12]);
      const __m128i plain = _mm_and_si128(_mm_and_si128(a.plain, b.plain), _mm_and_si128(c.plain, d.plain));
      if (_mm_movemask_epi8(plain) != 0xFFFF) return false;
      const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a.codes, b.codes), _mm_packs_epi32(c.codes, d.codes));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
      return true;
    };
    auto fourCells = [&](int from, char* to) {
      const Four a = four(&row[from]);
      if (_mm_movemask_epi8(a.plain) != 0xFFFF) return false;
      const __m128i words = _mm_packs_epi32(a.codes, a.codes);
      const std::uint32_t bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
      std::memcpy(to, &bytes, sizeof bytes);
      return true;
    };
    const int step = end - column >= 16 ? 16 : 4;
    auto stepFrom = [&](int from, char* to) { return step == 16 ? sixteen(from, to) : fourCells(from, to); };
    while (at + step <= end && stepFrom(at, out)) {
      at += step;
      out += step;
    }
    // The rest in one step that ends with the span, over cells already found plain.
    if (at + step > end && at < end && end - column >= step && stepFrom(end - step, out - (at - (end - step)))) {
      out += end - at;
      at = end;
    }
  }
#endif
  for (; at < end && IsPlainVisible(row[at]); ++at) *out++ = static_cast<char>(row[at].code);
  return at - column;
}

}  // namespace

GlyphCodeSet GlyphCodeSetOfName(std::string_view name) {
  std::string upper;
  for (char c : name) {
    if (c != '-' && c != '_') upper.push_back(sjis::UpperAscii(c));
  }
  static constexpr std::string_view kSjisNames[] = {"SHIFTJIS", "SJIS", "CP932", "WINDOWS31J", "MS932", "IBM943"};
  for (std::string_view sjisName : kSjisNames) {
    if (upper == sjisName) return GlyphCodeSet::kShiftJis;
  }
  return GlyphCodeSet::kUtf8;
}

GlyphCodeSet GlyphCodeSetOfLocale() {
  const char* name = nl_langinfo(CODESET);
  return GlyphCodeSetOfName(name != nullptr ? name : "");
}

void Pc98Glyphs::AppendCells(const ScreenRow& row, int begin, int end, std::string& out) {
  begin = std::clamp(begin, 0, TextScreen::kColumns);
  end = std::clamp(end, 0, TextScreen::kColumns);
  for (int column = begin; column < end; ++column) {
    const Cell& cell = row[column];
    // Runs of visible printable ASCII, the bulk of what the finder shows, are copied as
    // they are, in one append.
    if (IsPlainVisible(cell)) {
      char run[TextScreen::kColumns];
      const int length = CopyPlainRun(row, column, end, run);
      out.append(run, static_cast<std::size_t>(length));
      column += length - 1;
      continue;
    }
    const bool hidden = (cell.attribute & kAttrByteVisible) == 0;
    switch (cell.part) {
      case CellPart::kRightHalf:
        // Its left half gave both columns; alone (at the start of the span, or cut off
        // from its left half) it is a blank.
        if (column == begin || row[column - 1].part != CellPart::kLeftHalf) out.push_back(' ');
        break;
      case CellPart::kLeftHalf:
        if (hidden) {
          out.append("  ");
        } else {
          AppendTwoCellCode(cell.code, out);
        }
        break;
      case CellPart::kSingle:
        if (hidden) {
          out.push_back(' ');
        } else if (cell.code <= 0xFF) {
          AppendSingleByte(cell.code, out);
        } else {
          AppendOneCellCode(cell.code >> 8, cell.code & 0xFF, out);
        }
        break;
    }
  }
}

void Pc98Glyphs::AppendSingleByte(unsigned byte, std::string& out) const {
  const bool utf8 = codeSet_ == GlyphCodeSet::kUtf8;
  if (byte >= 0x20 && byte < 0x7F) {
    out.push_back(static_cast<char>(byte));
  } else if (byte < 0x20 || byte == 0x7F) {
    // A control byte is shown as its control picture (U+2400-U+241F, U+2421 for DEL).
    if (utf8) {
      AppendUtf8(byte == 0x7F ? 0x2421 : 0x2400 + byte, out);
    } else {
      out.append(kUnknownOneCell);
    }
  } else if (byte >= 0xA1 && byte <= 0xDF) {
    AppendHalfWidthKana(byte, codeSet_, out);
  } else if (byte == 0xA0) {
    out.push_back(' ');
  } else {
    // 80h, FDh-FFh, and a lead byte that lost its trail byte: never written raw, since
    // a terminal would join it with the next byte.
    out.append(kUnknownOneCell);
  }
}

void Pc98Glyphs::AppendOneCellCode(unsigned lead, unsigned trail, std::string& out) const {
  const bool utf8 = codeSet_ == GlyphCodeSet::kUtf8;
  if (lead == 0x85 && trail <= 0x9E) {
    // Half-width JIS-Roman: the JIS column is the character.
    const unsigned c = trail < 0x80 ? trail - 0x1F : trail - 0x20;
    if (utf8 && c == 0x5C) {
      AppendUtf8(0xA5, out);  // yen sign
    } else if (utf8 && c == 0x7E) {
      AppendUtf8(0x203E, out);  // overline
    } else {
      out.push_back(static_cast<char>(c));
    }
  } else if (lead == 0x85 && trail <= 0xDD) {
    AppendHalfWidthKana(0xA1 + (trail - 0x9F), codeSet_, out);
  } else if (lead == 0x85) {
    for (const char* p = kRow85Kana[trail - 0xDE]; *p != '\0'; ++p) {
      AppendHalfWidthKana(static_cast<unsigned char>(*p), codeSet_, out);
    }
  } else if (lead == 0x86 && trail == 0x40) {
    out.push_back(' ');
  } else if (lead == 0x86 && trail >= 0x43 && trail <= 0x8F) {
    const unsigned index = trail < 0x80 ? trail - 0x43 : trail - 0x44;
    if (utf8) {
      AppendUtf8(0x2500 + index, out);
    } else {
      out.push_back(AsciiBox(index));
    }
  } else if (lead == 0x86 && trail >= 0x94 && trail <= 0x9D) {
    if (utf8) {
      AppendUtf8(kNarrowBracketsUtf8[trail - 0x94], out);
    } else {
      out.append(kNarrowBracketsSjis[trail - 0x94]);
    }
  } else {
    out.append(kUnknownOneCell);
  }
}

void Pc98Glyphs::AppendTwoCellCode(std::uint16_t code, std::string& out) {
  const unsigned lead = code >> 8;
  if (!sjis::IsLeadByte(lead) || !sjis::IsTrailByte(code & 0xFF)) {
    out.append(codeSet_ == GlyphCodeSet::kUtf8 ? kUnknownTwoCellUtf8 : kUnknownTwoCellSjis);
    return;
  }
  if (cache_.empty()) cache_.resize(60 * 256);
  CachedGlyph& cached = cache_[(lead < 0xA0 ? lead - 0x81 : lead - 0xE0 + 31) * 256 + (code & 0xFF)];
  if (cached.length == 0) {
    std::string glyph;
    ConvertTwoCellCode(code, glyph);
    cached.length = static_cast<std::uint8_t>(std::min(glyph.size(), sizeof cached.bytes));
    std::memcpy(cached.bytes, glyph.data(), cached.length);
  }
  out.append(cached.bytes, cached.length);
}

// One two-cell code as two columns of text.
void Pc98Glyphs::ConvertTwoCellCode(std::uint16_t code, std::string& out) const {
  const unsigned lead = code >> 8;
  const unsigned trail = code & 0xFF;
  const bool utf8 = codeSet_ == GlyphCodeSet::kUtf8;
  if (lead == 0x86 || lead == 0x85) {
    // Row 86h from A2h on: box drawing U+2500 + (trail - A2h), full width.
    if (lead == 0x86 && trail >= 0xA2 && trail <= 0xED) {
      const unsigned index = trail - 0xA2;
      if (utf8) {
        AppendUtf8(0x2500 + index, out);
        AppendBoxPadding(index, out);
        return;
      }
      const unsigned char* found = std::find(std::begin(kSjisBoxIndex), std::end(kSjisBoxIndex), index);
      if (found != std::end(kSjisBoxIndex)) {
        out.push_back('\x84');
        out.push_back(static_cast<char>(0x9F + (found - kSjisBoxIndex)));
        return;
      }
      out.push_back(AsciiBox(index));
      out.push_back(kBoxRightArm[index] == 'n' ? ' ' : AsciiBox(0));
      return;
    }
    out.append(utf8 ? kUnknownTwoCellUtf8 : kUnknownTwoCellSjis);
    return;
  }
  if (!utf8) {
    out.push_back(static_cast<char>(lead));
    out.push_back(static_cast<char>(trail));
    return;
  }
  const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  std::string utf8Text;
  const char32_t cp = SjisToUtf8(std::string_view(bytes, 2), utf8Text) ? FirstCodePoint(utf8Text) : 0;
  if (cp < 0x80 || (cp >= 0xE000 && cp <= 0xF8FF) || cp == 0xFFFD) {
    // Not converted, or a user-defined (private use) character no font has.
    out.append(kUnknownTwoCellUtf8);
    return;
  }
  out.append(utf8Text);
  // Characters below U+2E80 (Greek, Cyrillic, symbols, box drawing) take one column in
  // most terminals; a second column keeps the rest of the row where the PC-98 has it.
  if (cp >= 0x2500 && cp <= 0x254B) {
    AppendBoxPadding(cp - 0x2500, out);
  } else if (cp < 0x2E80) {
    out.push_back(' ');
  }
}

}  // namespace venko
