// The registered options on the command line: the rewriting of the command tail with option
// expansions, argument references, listings and drive-kind words, and its cutting into words.
#include "finder/registered_options.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "finder/command_tail.h"
#include "finder/drive_table.h"
#include "finder/run.h"
#include "finder/run_driver.h"
#include "machine/charset.h"
#include "machine/console_colour.h"
#include "script/script_machine.h"
#include "support/block_records.h"
#include "support/temp_tree.h"
#include "support/sjis.h"

namespace venko {
namespace {

using testing::Sjis;

using Records = testing::BlockWithRecords;

// A command line rewritten on the script machine: drive A a hard disk, B and C floppies,
// D a RAM disk.
struct Rewrite {
  // The members are built in declaration order: the tree gives its root to the machine, and the
  // run is built on the machine. The body then keeps a fixed order: the drive table first, so that
  // drive-kind words can be matched to drives, then the arguments joined into the tail, which
  // PreprocessCommandLine rewrites in place.
  Rewrite(std::vector<std::string> words, const CustomBlock& block)
      : machine({{0, DriveKind::kSasi, tree.Root()},
                 {1, DriveKind::kFdd, tree.Root()},
                 {2, DriveKind::kFdd, tree.Root()},
                 {3, DriveKind::kRam, tree.Root()}},
                tree.Root(), std::move(words)),
        run(machine, block) {
    BuildDriveTable(run);
    BuildCommandTail(machine.Arguments(), tail);
    result = PreprocessCommandLine(run, tail);
  }
  // The rows are joined as the machine holds them, in Shift-JIS, which is why expected texts with
  // Japanese in them go through Sjis().
  std::string Screen() const {
    std::string all;
    for (const std::string& line : machine.Lines()) all += line + "\n";
    return all;
  }
  testing::TempTree tree;
  ScriptMachine machine;
  Run run;
  CommandTail tail;
  int result = 0;
};

// The order matters, because the first record that selects a name wins. With "L*" ahead of "LAST",
// "--last" would expand to "-O". The catch-all "*.* ~NO" has to stay last for the same reason. The
// command record among the options checks that the lookup and the option listing pass over it.
const CustomBlock kOptions = Records()
                                 .Option("LS DIR", "-O -N")
                                 .Command(0x04, 0x05, "*.c *.h", "vz $f")
                                 .Option("SRC", "-L %1")
                                 .Option("LAST", "<%%1>")
                                 .Option("TWO", "%0+%1+%2+%9")
                                 .Option("PK", "-X[lha a %1 $f] *.*")
                                 .Option("END", "a%")
                                 .Option("END2", "b%%")
                                 .Option("L*", "-O")
                                 .Option("*.* ~NO", "any")
                                 .block;

// References count over the whole command line, not from the option: %0 is the first word, and %%1
// is the last, counted from the end. For "--two x", "%0+%1+%2+%9" gives "--two", "x" and two empty
// texts. Blanks inside -X[...] become \x01, so that the group later stays one word, and a lone %
// or %% at the end emits nothing.
TEST(PreprocessCommandLine, RegisteredOptionsExpandWithTheirReferences) {
  struct Case {
    std::vector<std::string> words;
    std::string tail;
  } cases[] = {
      {{"--ls", "*.C"}, "-O -N *.C "},
      {{"--dir"}, "-O -N "},
      {{"//LS"}, "-O -N "},
      {{"-/ls", "/-ls"}, "-O -N -O -N "},
      // «%1» is the word after the option; its later occurrence is blanked.
      {{"--src", "*.C"}, "-L *.C "},
      {{"*.H", "--src", "*.C"}, "*.H -L --src *.C "},  // not the first word: %1 is the option
      {{"--last", "a", "b"}, "<b> a "},  // the later «b» is blanked
      {{"a", "--last"}, "a <--last> "},  // %%1 may name the option word itself
      {{"--two", "x"}, "--two+x++ "},    // references beyond the arguments emit nothing
      {{"--pk", "ARC"}, "-X[lha\x01" "a\x01" "ARC\x01$f] *.* "},
      {{"--end"}, "a "},
      {{"--end2"}, "b "},
      {{"--lx"}, "-O "},     // names may be patterns
      {{"--yes"}, "any "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    Rewrite rewrite(c.words, kOptions);
    EXPECT_EQ(rewrite.result, kPreprocessGoOn);
    EXPECT_EQ(rewrite.tail.view(), c.tail);
    // Each of these lines uses a registered option, so the mark has to be set in every case.
    EXPECT_TRUE(rewrite.run.settings.HasRun(kRegisteredUsed));
  }
}

TEST(PreprocessCommandLine, AnUndefinedOptionIsRefused) {
  // One unknown option refuses the whole line, although "--ls" after it is defined.
  Rewrite rewrite({"*.C", "--xyz", "--ls"}, Records().Option("LS DIR", "-O").block);
  EXPECT_EQ(rewrite.result, kPreprocessStop);
  // The message gives the name upper-cased and without its dashes, the form in which it was looked
  // up.
  EXPECT_NE(rewrite.Screen().find(Sjis("      未定義オプション ( XYZ )\n")), std::string::npos);
  EXPECT_EQ(rewrite.machine.Events(), (std::vector<std::string>{"beep"}));
  // «~NO» is a NOT pattern of the record «*.* ~NO»: «--no» is not that option.
  Rewrite excluded({"--no"}, kOptions);
  EXPECT_EQ(excluded.result, kPreprocessStop);
}

TEST(PreprocessCommandLine, HelpAsksForTheUsageUnlessAnOptionAnswers) {
  // Without a HELP record the word becomes the ordinary option "-?", the other words stay, and the
  // line does not count as using a registered option.
  Rewrite help({"--help", "*.C"}, MakeDefaultBlock());
  EXPECT_EQ(help.result, kPreprocessGoOn);
  EXPECT_EQ(help.tail.view(), "-? *.C ");
  EXPECT_FALSE(help.run.settings.HasRun(kRegisteredUsed));
  // A record named HELP comes before the built-in meaning, and the letter case of the typed word
  // does not matter.
  Rewrite registered({"--Help"}, Records().Option("HELP", "-O").block);
  EXPECT_EQ(registered.tail.view(), "-O ");
}

TEST(PreprocessCommandLine, Listings) {
  // Text after "--?" is ignored, and the listing ends the work before "--xyz" is looked up, so no
  // message about an undefined option follows the list. Names are padded to twelve columns.
  Rewrite options({"*.C", "--?abc", "--xyz"}, kOptions);
  EXPECT_EQ(options.result, kPreprocessStop);
  EXPECT_EQ(options.Screen(), Sjis(" 【登録オプション】\n\n"
                                   " LS DIR      : -O -N\n"
                                   " SRC         : -L %1\n"
                                   " LAST        : <%%1>\n"
                                   " TWO         : %0+%1+%2+%9\n"
                                   " PK          : -X[lha a %1 $f] *.*\n"
                                   " END         : a%\n"
                                   " END2        : b%%\n"
                                   " L*          : -O\n"
                                   " *.* ~NO     : any\n"));
  // The long option record has 150 + 49 + 1 = 200 bytes of text. Read as a signed byte that length
  // would be -56, and the commands behind it would be missed. A command whose masks are both zero
  // is not listed, selectors appear upper-cased, and one wider than its column is printed whole
  // with the colon straight after it.
  Rewrite commands({"--+"}, Records()
                                .Command(0x04, 0x05, "*.c *.h", "vz $f")
                                .Option(std::string(150, 'N'), std::string(49, 'e'))  // textLength 200
                                .Option("X", "y")
                                .Command(0x00, 0x00, "*.never", "offered for nothing")
                                .Command(0x00, 0x40, std::string(60, 'a'), "lha a $b $f")
                                .block);
  EXPECT_EQ(commands.result, kPreprocessStop);
  EXPECT_EQ(commands.Screen(), Sjis(" 【登録コマンド】\n\n"
                                    " *.C *.H                                         : vz $f\n"
                                    " " + std::string(60, 'A') + ": lha a $b $f\n"));
  // With no records: the heading alone.
  Rewrite empty({"--?"}, MakeDefaultBlock());
  EXPECT_EQ(empty.Screen(), Sjis(" 【登録オプション】\n\n"));  // the cursor's row after it
  Rewrite emptyCommands({"--+"}, MakeDefaultBlock());
  EXPECT_EQ(emptyCommands.Screen(), Sjis(" 【登録コマンド】\n\n"));
}

TEST(PreprocessCommandLine, ListingColours) {
  Rewrite options({"--?"}, kOptions);
  // The heading in red, the lines in cyan, and the colours reset after them.
  TextScreen& screen = options.machine.Screen();
  // Row 0 holds the heading, row 1 is blank and row 2 holds the first record. Column 1 is read
  // because each of these lines begins with a blank.
  EXPECT_EQ(screen.At(1, 0).attribute, AttributeByteOf(kRed));
  EXPECT_EQ(screen.At(1, 2).attribute, AttributeByteOf(kCyan));
  // The listing has to leave the current attribute white, or whatever is written next would be
  // cyan.
  EXPECT_EQ(screen.Attribute(), kAttrByteWhite);
}

// Bit n of the mask stands for drive n. B and C are the floppies, so ":fdd" gives 0x0002 + 0x0004
// = 0x0006, and ":ram" with ":Sasi" gives 0x0008 + 0x0001 = 0x0009. A repeated word takes its
// drives out again, so ":FDD" twice ends at zero.
TEST(PreprocessCommandLine, DriveKindWords) {
  struct Case {
    std::vector<std::string> words;
    std::uint16_t mask;
  } cases[] = {
      {{":fdd", "*.C"}, 0x0006},
      {{":FDD", ":FDD"}, 0x0000},
      {{":CD"}, 0x0000},
      {{":ram", ":Sasi"}, 0x0009},
      {{":etc"}, 0x0000},  // no drive of that kind
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    Rewrite rewrite(c.words, MakeDefaultBlock());
    EXPECT_EQ(rewrite.result, kPreprocessGoOn);
    EXPECT_EQ(rewrite.run.settings.driveMask, c.mask);
    // Drive-kind words are taken out of the tail, also when no drive is of that kind, so they
    // cannot be mistaken for search patterns later.
    EXPECT_EQ(rewrite.tail.view().find(':'), std::string_view::npos);
  }
}

TEST(PreprocessCommandLine, CommandGroupsAndTheLengthLimit) {
  // Only brackets that belong to -X join their words with \x01. The blank in "[a b]" stays, and so
  // does the one inside "-X<lha a>".
  Rewrite group({"-X[lha", "a", "$f]", "[a", "b]"}, MakeDefaultBlock());
  EXPECT_EQ(group.tail.view(), "-X[lha\x01" "a\x01$f] [a b] ");
  Rewrite brackets({"-X<lha", "a>", "x"}, Records().block);
  EXPECT_EQ(brackets.tail.view(), "-X<lha a> x ");
  // The expansion makes the line longer than 128 characters: refused without a message.
  Rewrite longLine({"--long", std::string(60, 'x')}, Records().Option("LONG", "%1 %1 %1").block);
  EXPECT_EQ(longLine.result, kPreprocessStop);
  EXPECT_EQ(longLine.Screen(), "");
}

TEST(SplitWords, TwentyNineWordsAtMost) {
  // The \x01 inside the group is no separator, so the command stays in one word here. Slot 0 is a
  // null pointer and the words count from 1, which makes the size one more than the number of
  // words.
  CommandTail tail("-X[lha\x01" "a] *.C ");
  std::vector<const char*> words = SplitWords(tail);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0], nullptr);
  EXPECT_STREQ(words[1], "-X[lha\x01" "a]");
  EXPECT_STREQ(words[2], "*.C");

  std::string thirty;
  // The letters run from a to z and begin again, so the 29th word is "c" and the 30th is "d".
  for (int i = 0; i < 30; ++i) thirty += std::string(1, static_cast<char>('a' + i % 26)) + " ";
  CommandTail many(thirty);
  std::vector<const char*> cut = SplitWords(many);
  // Slot 0 and 29 words make 30 entries. The 30th word gets no entry of its own and is not dropped
  // either: it remains part of the last one.
  ASSERT_EQ(cut.size(), 30u);
  EXPECT_STREQ(cut[29], "c d ");  // the 29th word runs to the end of the text
}

TEST(FindOption, UpperCasesTheNameAndTakesTheFirstRecordThatSelectsIt) {
  CustomBlock block = Records().Option("A* B", "first").Option("AB", "second").Option("  ", "blank").block;
  // FindOption upper-cases the caller's string in place, which is why a variable is passed and
  // checked afterwards. "AB" fits the pattern "A*" of the first record, so the exact name in the
  // second is not reached.
  std::string name = "ab";
  EXPECT_EQ(FindOption(block, name), "first");
  EXPECT_EQ(name, "AB");
  std::string b = "b";
  EXPECT_EQ(FindOption(block, b), "first");
  std::string empty;
  EXPECT_EQ(FindOption(block, empty), "blank");  // an empty pattern matches only an empty name
  std::string none = "c";
  EXPECT_FALSE(FindOption(block, none));
  // A name pattern of more than 35 bytes selects nothing.
  CustomBlock longNames = Records().Option(std::string(36, 'A') + " *", "long").block;
  std::string a36(36, 'a');
  // The 36-byte pattern is passed over by itself and does not spoil its record: the "*" after it
  // still selects the name.
  EXPECT_EQ(FindOption(longNames, a36), "long");
  CustomBlock onlyLong = Records().Option(std::string(36, 'A'), "long").block;
  EXPECT_FALSE(FindOption(onlyLong, a36));
}

}  // namespace
}  // namespace venko

namespace venko {
namespace {

TEST(RegisteredOptionsRun, TheBannerShowsTheRewrittenWords) {
  testing::TempTree tree;
  tree.File("A.C");
  tree.File("B.H");
  CustomBlock block = Records().Option("SRC", "-O %1 x[a b]").block;
  ScriptMachine machine({{0, DriveKind::kSasi, tree.Root()}}, tree.Root(), {"--src", "*.C"});
  // The whole run is checked here, not just the rewriting: %1 takes "*.C" and the tail becomes "-O
  // *.C x[a b]".
  EXPECT_EQ(RunFinder(machine, block), 0);
  std::vector<std::string> lines = machine.Lines();
  auto at = std::find(lines.begin(), lines.end(), "\x86\x99" + Sjis(" 登録オプション ") + "\x86\x98");
  // The next check reads the row after the heading, so the test has to stop here if the heading is
  // not found.
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(*(at + 1), "( Unpack > Venko -O *.C x[a b] )");
  // Finding A.C but not B.H shows that the search worked with the rewritten pattern and that the
  // banner is not just text.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "A:\\A.C"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "A:\\B.H"), lines.end());
}

TEST(RegisteredOptionsRun, ListingsAndRefusalsEndWithStatus1) {
  for (const char* word : {"--?", "--+", "--nothing"}) {
    SCOPED_TRACE(word);
    testing::TempTree tree;
    ScriptMachine machine({{0, DriveKind::kSasi, tree.Root()}}, tree.Root(), {word});
    // Each of these words makes the preprocessing stop, and RunFinder turns that into status 1 for
    // a listing just as for an undefined option.
    EXPECT_EQ(RunFinder(machine, MakeDefaultBlock()), 1);
  }
}

}  // namespace
}  // namespace venko
