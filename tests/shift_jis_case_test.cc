// Upper-casing in Shift-JIS, character by character: a single-byte a..z becomes A..Z and a
// double-byte character keeps both its bytes, so that a katakana name whose second byte lies
// in 61h-7Ah (フ is 83h 74h) still matches itself, in patterns, member names, registered
// option names and selectors alike.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/sjis.h"
#include "finder/registered_commands.h"
#include "finder/registered_options.h"
#include "support/block_records.h"
#include "support/lzh_builder.h"
#include "support/sjis.h"
#include "support/venko_run.h"

namespace venko::testing {
namespace {

TEST(ShiftJisCase, OnlySingleByteLettersChange) {
  struct Case {
    std::string text;
    std::string upper;
  } cases[] = {
      {"abc.txt", "ABC.TXT"},
      {"a-z[]{}~\x7f 09@`", "A-Z[]{}~\x7f 09@`"},  // ASCII runs byte for byte as before
      {Sjis("ファ.txt"), Sjis("ファ.TXT")},        // 83h 74h stays: no サ (83h 54h)
      {Sjis("フa"), Sjis("フA")},                   // the byte after a character is looked at again
      {Sjis("ｶﾅabc"), Sjis("ｶﾅABC")},              // half-width katakana are single bytes
      {"x\x83", "X\x83"},                             // a lead byte at the very end stays
      {"\x83\x61\x61", "\x83\x61\x41"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(sjis::Upper(c.text), c.upper);
    std::string inPlace = c.text;
    sjis::UpperText(inPlace.data());
    EXPECT_EQ(inPlace, c.upper);
  }
  EXPECT_TRUE(sjis::SameIgnoringCase(Sjis("ファ.cfg"), Sjis("ファ.CFG")));
  EXPECT_FALSE(sjis::SameIgnoringCase(Sjis("ファ.cfg"), Sjis("サァ.cfg")));
}

TEST(ShiftJisCase, RegisteredOptionNamesAndSelectorsKeepTheirCharacters) {
  CustomBlock block = BlockWithRecords()
                          .Option(Sjis("ファ"), "-O")
                          .Command(0x01, 0x01, Sjis("フ*.TXT"), "cat $f")
                          .block;
  std::string katakana = Sjis("ファ");
  EXPECT_EQ(FindOption(block, katakana), "-O");
  std::string other = Sjis("サァ");
  EXPECT_FALSE(FindOption(block, other));
  EXPECT_EQ(MatchSelector(Sjis("フ*.txt").c_str(), Sjis("ファ.TXT").c_str(), '~'), 0);
  EXPECT_NE(MatchSelector(Sjis("フ*.txt").c_str(), Sjis("サ.TXT").c_str(), '~'), 0);
}

TEST(ShiftJisCaseProgram, AKatakanaNameMatchesItself) {
  TempTree tree;
  tree.File("ファ.TXT");
  tree.File("サ.TXT");
  tree.Write("A.LZH", LzhArchive({Level0(Sjis("ファイル.TXT")), Level0(Sjis("サイル.TXT"))}));
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;  // the found files, the members and their separators
  } cases[] = {
      {{"-O", "ファ.TXT"}, "A:\\ファ.TXT\n"},
      {{"-O", "フ*.TXT"}, "A:\\ファ.TXT\n"},
      {{"-O", "ふぁ.txt"}, ""},
      {{"-O", "-Lファ*", "*.LZH"}, "A:\\A.LZH\n -----------------\n    ファイル.TXT\n -----------------\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    ProcessResult run = RunVenko(tree, c.arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string found;
    for (const std::string& line : Lines(run.out)) {
      bool member = line.size() > 4 && (line.starts_with("    ") || line.starts_with(" +  ")) && line[4] != ' ';
      if (line.starts_with("A:\\") || line == " -----------------" || member) found += line + "\n";
    }
    EXPECT_EQ(found, c.expected) << run.out;
  }
}

}  // namespace
}  // namespace venko::testing
