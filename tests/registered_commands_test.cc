#include "finder/registered_commands.h"

#include <string>

#include <gtest/gtest.h>

#include "finder/run.h"
#include "script/script_machine.h"
#include "support/block_records.h"
#include "support/temp_tree.h"

namespace venko::testing {
namespace {

TEST(MatchSelector, SetRuleOverBlankSeparatedPatterns) {
  struct Case {
    const char* selector;
    const char* name;
    int expected;
  } cases[] = {
      {"*.C *.H", "A.H", 0},
      {"*.c *.h", "A.H", 0},          // patterns are upper-cased
      {"*.C *.H", "a.h", 1},          // the name is not
      {"*.* ~*.BAK", "A.BAK", 1},  // a plain hit and a NOT hit
      {"*.C ~*.BAK", "A.BAK", 2},  // no plain hit and a NOT hit
      {"*.* ~*.BAK", "A.TXT", 0},
      {"~*.BAK", "A.TXT", 1},         // a lone NOT pattern selects nothing
      {"~*.BAK", "A.BAK", 2},
      {"*.LZH=ignored", "A.LZH", 0},  // the list ends at "="
      {"*.TXT=*.LZH", "A.LZH", 1},
      {"*.C  *.H", "", 0},            // an empty pattern matches only an empty name
      {"*.C  *.H", "B.X", 1},
      {"", "A.C", 1},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789*", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 1},  // 37 bytes: selects nothing
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567*", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567", 0},    // 35 bytes still works
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchSelector(c.selector, c.name, '~'), c.expected) << c.selector << " / " << c.name;
  }
}

struct Fixture {
  Fixture() : machine({{0, DriveKind::kSasi, tree.Root()}}, tree.Root(), {}), block(MakeDefaultBlock()), run(machine, block) {
    run.programs.editor.Assign("vz");
    run.programs.pager.Assign("less");
    run.programs.filem.Assign("fd");
    run.programs.lzh.Assign("lha");
  }
  TempTree tree;
  ScriptMachine machine;
  CustomBlock block;
  Run run;
};

TEST(FindCommand, CountsOfferedRecordsThatSelectTheName) {
  Fixture f;
  BlockRecords(f.block)
      .Option("LS DIR", "-N")
      .Command(0x00, 0x01, "*.C", "first $f")
      .Command(0x00, 0x04, "*.C", "return only")
      .Command(0x00, 0x01, "*.H", "header")
      .Command(0x01, 0x01, "*.C *.H", "second $f");
  EXPECT_STREQ(FindCommand(f.run, 0x01, "A.C", 1), "first $f");
  EXPECT_STREQ(FindCommand(f.run, 0x01, "A.C", 2), "second $f");
  EXPECT_EQ(FindCommand(f.run, 0x01, "A.C", 3), nullptr);
  EXPECT_STREQ(FindCommand(f.run, 0x04, "A.C", 1), "return only");
  EXPECT_STREQ(FindCommand(f.run, 0x05, "A.C", 2), "return only");
  EXPECT_EQ(FindCommand(f.run, 0x80, "LS", 1), nullptr);  // option records are never commands
  EXPECT_EQ(FindCommand(f.run, 0x10, "A.C", 1), nullptr);
}

TEST(FindCommand, WaitFlagFollowsTheRecordsWaitMask) {
  Fixture f;
  BlockRecords(f.block).Command(0x04, 0x05, "*.*", "cmd");
  f.run.waitAfterCommand = 0;
  ASSERT_NE(FindCommand(f.run, 0x04, "A.C", 1), nullptr);
  EXPECT_EQ(f.run.waitAfterCommand, 1);
  ASSERT_NE(FindCommand(f.run, 0x01, "A.C", 1), nullptr);
  EXPECT_EQ(f.run.waitAfterCommand, 0);
  f.run.waitAfterCommand = 1;
  EXPECT_EQ(FindCommand(f.run, 0x01, "A.C", 2), nullptr);  // not found: unchanged
  EXPECT_EQ(f.run.waitAfterCommand, 1);
}

TEST(FindCommand, LongRecordIsSkippedByItsUnsignedLength) {
  Fixture f;
  BlockRecords(f.block).Command(0, 0x01, "*.X", std::string(196, 'x')).Command(0, 0x01, "*.C", "after");
  EXPECT_STREQ(FindCommand(f.run, 0x01, "A.C", 1), "after");
}

TEST(ExpandTemplate, EveryMacroAndMarker) {
  Fixture f;
  f.run.settings.packArchive.Assign("ARC.LZH");
  f.run.settings.targetPath.Assign("B:\\OUT\\");
  struct Case {
    const char* templ;
    const char* expected;
    int result;
    int wait;  // waitAfterCommand afterwards (starts at 1)
  } cases[] = {
      {"vz $F", "vz A.C", 0, 1},
      {"$a|$f|$n", "A:\\SRC\\A.C|A.C|C:\\DEST", 0, 1},
      {"$b $e $i $k $l $m $p", "ARC.LZH vz B:\\OUT\\ B:\\OUT\\ lha fd less", 0, 1},
      {"$B $E $I $K $L $M $P", "ARC.LZH vz B:\\OUT\\ B:\\OUT\\ lha fd less", 0, 1},
      {"x$z$c$d$g$h$j$o$q$r$s$t$u$v$w$x$y$1$$y", "xy", 0, 1},
      {"a#qb#", "ab", 0, 1},
      {"lha x $a #w", "lha x A:\\SRC\\A.C ", 1, 1},
      {"cmd #k", "cmd ", 0, 0},
      {"cmd #N", "cmd ", 0, 0},
      {"cmd #W", "cmd ", 1, 1},
      {"end$", "end", 0, 1},
      {"", "", 0, 1},
  };
  for (const Case& c : cases) {
    f.run.waitAfterCommand = 1;
    ExpandedCommand out;
    EXPECT_EQ(ExpandTemplate(f.run, c.templ, out, "A:\\SRC\\A.C", "A.C", "C:\\DEST"), c.result) << c.templ;
    EXPECT_EQ(out.view(), c.expected) << c.templ;
    EXPECT_EQ(f.run.waitAfterCommand, c.wait) << c.templ;
  }
}

TEST(ExpandTemplate, StopsAfterTheElementThatPassesSeventyEight) {
  Fixture f;
  ExpandedCommand out;
  // 78 plain characters, then one more: the 79th ends the expansion.
  std::string templ = std::string(78, 'a') + "bcd";
  ExpandTemplate(f.run, templ.c_str(), out, "", "", "");
  EXPECT_EQ(out.view(), std::string(78, 'a') + "b");
  // Exactly 78 goes on ($f is empty here); z makes 79 and is the last.
  templ = std::string(77, 'a') + "b$fzy";
  ExpandTemplate(f.run, templ.c_str(), out, "", "", "");
  EXPECT_EQ(out.view(), std::string(77, 'a') + "bz");
  // A substitution that passes 78 is kept whole; what follows is dropped.
  std::string path = "A:\\" + std::string(120, 'D') + "\\X.C";
  templ = std::string(70, 'c') + " $a $f";
  ExpandTemplate(f.run, templ.c_str(), out, path.c_str(), "X.C", "");
  EXPECT_EQ(out.view(), std::string(70, 'c') + " " + path);
  // A template that would give 100 characters stops at 79.
  templ = std::string(100, 'q');
  ExpandTemplate(f.run, templ.c_str(), out, "", "", "");
  EXPECT_EQ(out.size(), 79u);
  // Markers count as elements but add nothing.
  templ = std::string(79, 'm') + "#kx";
  f.run.waitAfterCommand = 1;
  ExpandTemplate(f.run, templ.c_str(), out, "", "", "");
  EXPECT_EQ(out.view(), std::string(79, 'm'));
  EXPECT_EQ(f.run.waitAfterCommand, 1);  // ended before the marker
}

}  // namespace
}  // namespace venko::testing
