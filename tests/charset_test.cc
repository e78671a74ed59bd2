#include "machine/charset.h"

#include <gtest/gtest.h>

namespace venko {
namespace {

struct Case {
  const char* sjis;
  const char* utf8;
  bool clean;  // both ways strict
};

TEST(Charset, ConvertsBothWays) {
  const Case cases[] = {
      {"README.TXT", "README.TXT", true},
      {"\x95\x5C\x8E\xA6.TXT", "\xE8\xA1\xA8\xE7\xA4\xBA.TXT", true},  // 表示: trail byte 5Ch
      {"\xB1\xDD", "\xEF\xBD\xB1\xEF\xBE\x9D", true},                    // half-width ｱﾝ
      {"\x87\x40", "\xE2\x91\xA0", true},                                // NEC row 13: ①
      {"C:\\DOS", "C:\\DOS", true},                                      // 5Ch stays a backslash
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string out;
    EXPECT_EQ(Utf8ToSjis(c.utf8, out), c.clean);
    EXPECT_EQ(out, c.sjis);
    EXPECT_EQ(SjisToUtf8(c.sjis, out), c.clean);
    EXPECT_EQ(out, c.utf8);
  }
}

TEST(Charset, Utf8WithoutCp932CodeBecomesUnderscores) {
  const Case cases[] = {
      {"caf_.txt", "caf\xC3\xA9.txt", false},         // é: one stand-in for two bytes
      {"a_b", "a\xF0\x9F\x98\x80" "b", false},       // an emoji
      {"x_y", "x\xFFy", false},                       // not UTF-8 at all
      {"\x93\xFA_", "\xE6\x97\xA5\xC3\xA9", false},  // 日 kept, é replaced
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string out;
    EXPECT_EQ(Utf8ToSjis(c.utf8, out), c.clean);
    EXPECT_EQ(out, c.sjis);
  }
}

TEST(Charset, BadShiftJisNeverSwallowsTheNextCharacter) {
  const Case cases[] = {
      {"A\x86\x99" "B", "A?B", false},  // PC-98 row 86h, rejected by iconv
      {"\x85\x40\x86\xA4", "??", false},
      {"\x86\x99\x95\x5C", "?\xE8\xA1\xA8", false},  // the kanji after the pair survives
      {"A\x81", "A?", false},                       // a lone lead byte at the end
      {"\x81 X", "? X", false},                     // a lead byte before a non-trail byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string out;
    EXPECT_EQ(SjisToUtf8(c.sjis, out), c.clean);
    EXPECT_EQ(out, c.utf8);
  }
}

}  // namespace
}  // namespace venko
