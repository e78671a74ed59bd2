/*
 * Pins down how a command line is split into words and how a path is divided into directory and
 * name. The path functions work on fixed-capacity Shift-JIS texts, so the tables mix separators,
 * trail bytes equal to the backslash and texts longer than their limit. SplitDirName changes both
 * of its arguments in place, while DirectoryOfPath only fills the directory.
 */
#include "finder/argument_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "finder/path_text.h"

namespace venko::testing {
namespace {

using Words = std::vector<std::string>;

// Quotes do not hold words together, and a tab is part of a word.
TEST(SplitArguments, BlanksOnlySeparate) {
  struct Case {
    std::string line;
    Words words;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"a:command.com /C vz A.C", {"a:command.com", "/C", "vz", "A.C"}},
      {"  lha   a  \"x y\"  ", {"lha", "a", "\"x", "y\""}},
      {"a\tb c", {"a\tb", "c"}},
      {";rm -rf x", {";rm", "-rf", "x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitArguments(c.line), c.words) << c.line;
}

TEST(SplitArguments, FifteenthWordKeepsTheRestOfTheLine) {
  std::string line;
  for (int i = 1; i <= 18; ++i) line += std::to_string(i) + "  ";
  Words words = SplitArguments(line);
  // Fourteen words are split off; the fifteenth takes all that remains, inner and trailing blanks
  // included.
  ASSERT_EQ(words.size(), 15u);
  EXPECT_EQ(words[13], "14");
  EXPECT_EQ(words[14], "15  16  17  18  ");
  // Exactly fifteen words: the last is a word like the others.
  words = SplitArguments("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15");
  ASSERT_EQ(words.size(), 15u);
  EXPECT_EQ(words[14], "15");
}

TEST(SplitDirName, DirectoryBeforeTheLastBackslash) {
  struct Case {
    const char* path;
    const char* dirBefore;
    const char* pathAfter;
    const char* dirAfter;
  } cases[] = {
      {"A:\\ARC\\X.LZH", "old", "X.LZH", "A:\\ARC"},
      {"A:\\X.LZH", "old", "X.LZH", "A:"},
      {"X.LZH", "old", "X.LZH", "old"},          // no backslash: both stay
      {"\\X.LZH", "old", "\\X.LZH", "old"},      // only at the first character: both stay
      {"A:\\D\\", "old", "", "A:\\D"},
      {"A:\\D\\ABCDEFGHIJKLMNOPQRSTUVWXYZ", "", "ABCDEFGHIJKLMNOPQRSTU", "A:\\D"},  // 21 bytes kept
      {"A:\\\x95\\\\X.LZH", "", "X.LZH", "A:\\\x95\\"},  // 955Ch is a character, not a separator
      {"A:\\\x95\\", "old", "\x95\\", "A:"},
      {"A:\\D\\12345678901234567890\x88\xa0", "", "12345678901234567890", "A:\\D"},  // no half character
  };
  for (const Case& c : cases) {
    // Built anew for each case, since the call overwrites both.
    BoundedText<60> path(c.path);
    BoundedText<128> dir(c.dirBefore);
    EXPECT_EQ(SplitDirName(path, dir), 2);
    EXPECT_EQ(path.view(), c.pathAfter) << c.path;
    EXPECT_EQ(dir.view(), c.dirAfter) << c.path;
  }
}

TEST(PathText, DirectoryOfAFullPath) {
  BoundedText<128> dir;
  DirectoryOfPath("A:\\DIR\\X.C", dir);
  EXPECT_EQ(dir.view(), "A:\\DIR");
  // At the root the backslash is kept here, unlike in SplitDirName, which leaves "A:".
  DirectoryOfPath("A:\\X.C", dir);
  EXPECT_EQ(dir.view(), "A:\\");
  DirectoryOfPath("A:\\\x95\\\\X.C", dir);
  EXPECT_EQ(dir.view(), "A:\\\x95\\");
  // The 5Ch at index 4 is the second half of 955Ch, so the separator at index 2 is the last.
  EXPECT_EQ(LastBackslash("A:\\\x95\\"), 2u);
}

}  // namespace
}  // namespace venko::testing
