#include "host/pc98_glyphs.h"

#include <gtest/gtest.h>

#include <string>

namespace venko {
namespace {

struct GlyphCase {
  std::uint16_t code;
  CellPart part;
  const char* shown;
};

// What one character shows, written alone into a row (a two-cell code in two cells).
std::string Show(Pc98Glyphs& glyphs, const GlyphCase& c) {
  ScreenRow row{};
  row[0] = Cell{c.code, kAttrByteWhite, c.part};
  int end = 1;
  // A left half gets its right half in the next cell and end becomes 2; a single cell or a lone
  // right half leaves end at 1. AppendCells takes end as exclusive.
  if (c.part == CellPart::kLeftHalf) row[end++] = Cell{c.code, kAttrByteWhite, CellPart::kRightHalf};
  std::string out;
  glyphs.AppendCells(row, 0, end, out);
  return out;
}

TEST(Pc98GlyphsTest, Utf8StandInsKeepTheCellCount) {
  // U+2502 fills one column of the two cells of 0x86A4, so a space follows; corners and tees get
  // U+2500 instead, which carries the line on to the next cell. U+6F22 is wide by itself and needs
  // no padding.
  const GlyphCase cases[] = {
      {'A', CellPart::kSingle, "A"},
      {'\\', CellPart::kSingle, "\\"},
      {0x1B, CellPart::kSingle, "\u241B"},  // control picture, never the control itself
      {0x07, CellPart::kSingle, "\u2407"},
      {0x7F, CellPart::kSingle, "\u2421"},
      {0xB1, CellPart::kSingle, "\uFF71"},  // half-width katakana
      {0xA0, CellPart::kSingle, " "},
      {0x80, CellPart::kSingle, "?"},
      {0x82, CellPart::kSingle, "?"},  // a lead byte that lost its trail byte
      {0x8698, CellPart::kSingle, "\u00AB"},
      {0x8699, CellPart::kSingle, "\u00BB"},
      {0x8640, CellPart::kSingle, " "},
      {0x8643, CellPart::kSingle, "\u2500"},
      {0x868F, CellPart::kSingle, "\u254B"},
      {0x8540, CellPart::kSingle, "!"},
      {0x857B, CellPart::kSingle, "\u00A5"},  // JIS-Roman yen sign
      {0x859F, CellPart::kSingle, "\uFF61"},
      {0x85DE, CellPart::kSingle, "\uFF76\uFF9E"},
      {0x86A4, CellPart::kLeftHalf, "\u2502 "},
      {0x86B6, CellPart::kLeftHalf, "\u2514\u2500"},
      {0x86BE, CellPart::kLeftHalf, "\u251C\u2500"},
      {0x8ABF, CellPart::kLeftHalf, "\u6F22"},
      {0x8140, CellPart::kLeftHalf, "\u3000"},
      {0x84A1, CellPart::kLeftHalf, "\u250C\u2500"},  // narrow in terminals: padded
      {0x839F, CellPart::kLeftHalf, "\u0391 "},
      {0x86EF, CellPart::kLeftHalf, "\uFF1F"},
      {0x8ABF, CellPart::kRightHalf, " "},  // a right half alone
  };
  // One object serves all the cases, so what it keeps for 0x8ABF as a left half must not come back
  // for the lone right half at the end of the table.
  Pc98Glyphs glyphs(GlyphCodeSet::kUtf8);
  for (const GlyphCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    EXPECT_EQ(Show(glyphs, c), c.shown);
    EXPECT_EQ(Show(glyphs, c), c.shown);  // the second time from the cache
  }
}

TEST(Pc98GlyphsTest, ShiftJisKeepsCommonCodesAndReplacesThePc98Ones) {
  const GlyphCase cases[] = {
      {0x8ABF, CellPart::kLeftHalf, "\x8a\xbf"},
      {0xB1, CellPart::kSingle, "\xb1"},
      {0x8699, CellPart::kSingle, ">"},
      {0x86B6, CellPart::kLeftHalf, "\x84\xa4"},  // └ of the common table
      {0x8643, CellPart::kSingle, "-"},
      {0x1B, CellPart::kSingle, "?"},
      {0x85DE, CellPart::kSingle, "\xb6\xde"},
  };
  Pc98Glyphs glyphs(GlyphCodeSet::kShiftJis);
  for (const GlyphCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    EXPECT_EQ(Show(glyphs, c), c.shown);
  }
}

TEST(Pc98GlyphsTest, HiddenCellsAreBlanks) {
  ScreenRow row{};
  // The mask clears the visible bit and leaves the other attribute bits and the codes in place.
  // Each hidden cell still gives one space, so the two-cell character gives two and the text keeps
  // its width.
  row[0] = Cell{'A', kAttrByteWhite & ~kAttrByteVisible, CellPart::kSingle};
  row[1] = Cell{0x8ABF, kAttrByteWhite & ~kAttrByteVisible, CellPart::kLeftHalf};
  row[2] = Cell{0x8ABF, kAttrByteWhite & ~kAttrByteVisible, CellPart::kRightHalf};
  std::string out;
  Pc98Glyphs(GlyphCodeSet::kUtf8).AppendCells(row, 0, 3, out);
  EXPECT_EQ(out, "   ");
}

// A row converted whole shows what its cells show one by one, wherever a cell that is not
// visible printable ASCII breaks a run of them (the runs are tested sixteen and four cells at
// a time, so breaks are tried across both steps, from several starts).
TEST(Pc98GlyphsTest, RunsOfAsciiEndAtEveryOtherKindOfCell) {
  Pc98Glyphs glyphs(GlyphCodeSet::kUtf8);
  const Cell breakers[] = {
      {'A', static_cast<std::uint8_t>(kAttrByteWhite & ~kAttrByteVisible), CellPart::kSingle},  // hidden
      {0x1B, kAttrByteWhite, CellPart::kSingle}, {0x7F, kAttrByteWhite, CellPart::kSingle},
      {0x1F, kAttrByteWhite, CellPart::kSingle}, {0xB1, kAttrByteWhite, CellPart::kSingle},
      {0x8699, kAttrByteWhite, CellPart::kSingle}, {0x120, kAttrByteWhite, CellPart::kSingle},
      {' ', 0x41, CellPart::kSingle},  // visible in another colour: still plain
      {'b', kAttrByteWhite, CellPart::kRightHalf},  // ASCII code, but half of a character
  };
  for (const Cell& breaker : breakers) {
    for (int at = 0; at < 40; ++at) {
      SCOPED_TRACE(testing::Message() << "code " << breaker.code << " at " << at);
      ScreenRow row{};
      for (int c = 0; c < TextScreen::kColumns; ++c) row[c] = Cell{static_cast<std::uint16_t>('a' + c % 26), kAttrByteWhite, CellPart::kSingle};
      row[at] = breaker;
      row[at + 9] = breaker;
      for (int begin : {0, 1, 3, 18}) {
        for (int end : {40, 57, 80}) {
          std::string whole, oneByOne;
          glyphs.AppendCells(row, begin, end, whole);
          for (int c = begin; c < end; ++c) glyphs.AppendCells(row, c, c + 1, oneByOne);
          EXPECT_EQ(whole, oneByOne) << "from " << begin << " to " << end;
        }
      }
    }
  }
}

TEST(Pc98GlyphsTest, CodeSetNames) {
  EXPECT_EQ(GlyphCodeSetOfName("UTF-8"), GlyphCodeSet::kUtf8);
  // This is the name glibc reports for ASCII in the C locale; it selects UTF-8 like the explicit
  // name.
  EXPECT_EQ(GlyphCodeSetOfName("ANSI_X3.4-1968"), GlyphCodeSet::kUtf8);
  EXPECT_EQ(GlyphCodeSetOfName("SHIFT_JIS"), GlyphCodeSet::kShiftJis);
  EXPECT_EQ(GlyphCodeSetOfName("sjis"), GlyphCodeSet::kShiftJis);
  EXPECT_EQ(GlyphCodeSetOfName("CP932"), GlyphCodeSet::kShiftJis);
  EXPECT_EQ(GlyphCodeSetOfName("WINDOWS-31J"), GlyphCodeSet::kShiftJis);
}

}  // namespace
}  // namespace venko
