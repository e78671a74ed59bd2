// The code set of a configuration file: UTF-8 from a Linux editor converted to Shift-JIS
// before the parse, Shift-JIS and ASCII kept byte for byte, a character Shift-JIS cannot hold
// named by its line.
#include "customizer/config_code_set.h"

#include <string>

#include <gtest/gtest.h>

#include "support/sjis.h"

namespace venko::testing {
namespace {

TEST(ConfigCodeSet, WellFormedUtf8) {
  struct Case {
    const char* bytes;
    bool utf8;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"\xc3\xa9\xe3\x82\xa8\xf0\x9f\x98\x80", true},  // é エ 😀
      {"\xc0\xaf", false},                             // an overlong "/"
      {"\xe0\x80\xaf", false},                         // the same in three bytes
      {"\xed\xa0\x80", false},                         // a surrogate
      {"\xf4\x90\x80\x80", false},                     // above U+10FFFF
      {"\xe3\x82", false},                             // cut off
      {"\x83\x74\x83\x40", false},                     // Shift-JIS ファ
      {"\xb6\xc5", false},                             // Shift-JIS ｶﾅ
  };
  for (const Case& c : cases) EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << c.bytes;
}

TEST(ConfigCodeSet, Utf8IsConvertedAndEverythingElseKept) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string parsed;
  } cases[] = {
      {"ASCII", "set {\r\n editor = vi\r\n}\r\n", "set {\r\n editor = vi\r\n}\r\n"},
      {"UTF-8", "set {\n editor = エディタ\n}\noption [jp] {\n -L日本*\n}\n",
       Sjis("set {\n editor = エディタ\n}\noption [jp] {\n -L日本*\n}\n")},
      {"UTF-8 with a byte-order mark and CR LF", "\xef\xbb\xbf; 設定\r\nset {\r\n}\r\n", Sjis("; 設定\r\nset {\r\n}\r\n")},
      {"Shift-JIS", Sjis("set {\n editor = エディタ\n}\n"), Sjis("set {\n editor = エディタ\n}\n")},
      {"neither", "\xff\xfe\x80 set", "\xff\xfe\x80 set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = c.bytes;
    EXPECT_TRUE(ConfigInShiftJis(bytes).ok);
    EXPECT_EQ(bytes, c.parsed);
  }
}

TEST(ConfigCodeSet, ACharacterShiftJisCannotHoldNamesItsLine) {
  // « and » (the guillemets of a comment) and an emoji have no CP932 code.
  struct Case {
    std::string bytes;
    int line;
  } cases[] = {
      {"; «comment»\nset {\n}\n", 1},
      {"set {\n editor = エディタ\n}\n; 😀", 4},
      {"\xef\xbb\xbfset {\r\n}\r\noption [«] {\r\n", 3},
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    ShiftJisConversion converted = ConfigInShiftJis(bytes);
    EXPECT_FALSE(converted.ok) << c.bytes;
    EXPECT_EQ(converted.line, c.line) << c.bytes;
    EXPECT_EQ(bytes, c.bytes);
  }
}

}  // namespace
}  // namespace venko::testing
