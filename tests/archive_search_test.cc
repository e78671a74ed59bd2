// The archive search of whole runs: member lines under the archive's line, the separators,
// the member patterns, the counts per drive and per run, count-only output, the list file,
// the key polls, an archive that cannot be opened, and names that hold control bytes.
#include "finder/archive_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "finder/installed_block.h"
#include "finder/run_driver.h"
#include "machine/charset.h"
#include "machine/console_colour.h"
#include "pc98/console.h"
#include "pc98/keyboard.h"
#include "script/script_machine.h"
#include "support/lzh_builder.h"
#include "support/process.h"
#include "support/temp_tree.h"
#include "support/venko_run.h"
#include "support/sjis.h"

namespace venko::testing {
namespace {

// One whole run of the finder on a scripted machine. A test builds it, may hook the key polls,
// calls Run, and then reads what the machine kept of the output; the readers below look at that
// record and do not start anything themselves.
struct Finder {
  // The words come second here but last in ScriptMachine, so the two orders must not be mixed up.
  // In these tests cwd is the host path of the tree mounted as A:.
  Finder(std::vector<DriveMount> drives, std::vector<std::string> arguments, const std::string& cwd)
      : machine(std::move(drives), cwd, std::move(arguments)) {}
  // The result is the exit status of the run: the tests expect 0 for a run that came to its end
  // and 1 for one stopped with Q.
  int Run() { return RunFinder(machine, InstalledBlock()); }
  // The lines from the first found file on (the banner and the echoes left out).
  std::vector<std::string> Body() const {
    // The start is the first line with "A:\" or "B:\" at its very beginning. When no file was
    // found there is no such line, first equals end() and the result is empty, so callers check
    // the size before they index into it.
    std::vector<std::string> lines = machine.Lines();
    auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("A:\\", 0) == 0 || l.rfind("B:\\", 0) == 0; });
    return {first, lines.end()};
  }
  // Every row with its attributes: the scrolled ones, then the screen's.
  std::vector<ScreenRow> Rows() {
    // Scrolled rows go first, so the vector keeps the order of printing and the row before an
    // element is the line printed above it, even where the top of the screen falls between the
    // two.
    std::vector<ScreenRow> rows = machine.ScrolledRows();
    for (int r = 0; r < TextScreen::kRows; ++r) rows.push_back(machine.Screen().Row(r));
    return rows;
  }
  ScriptMachine machine;
};

// Drives are numbered from 0, so the tree becomes A: and a file X in its root is found as "A:\X".
std::vector<DriveMount> OneDrive(const TempTree& tree) { return {{0, DriveKind::kSasi, tree.Root()}}; }

// The found-file line of a path, as -O prints it, is the path alone.
const std::string kSeparator = " -----------------";

// The four members cover header levels 0, 1 and 2 and both ways of storing a folder: inside the
// level-0 name, and in a level-2 extension of type 2 whose folder name ends in FFh. Three of them
// match *.C; README does not. A member with a folder is shown by its bare name after " +  ", one
// without after four blanks.
std::string Archive() {
  return LzhArchive({Level0("MAIN.C"), Level0("SRC\\util.c"), Level1("README"), Level2({{1, "x.c"}, {2, "D\xff"}})});
}

// A.LZH has matching members, B.LZH is an archive without one, and C.LZH is no archive. The three
// are found files alike, hence "3 files.", but only A.LZH gets a member list and counts in "(   1
// files)". A list without members would bring no separators either, which is why B and C follow
// each other directly.
TEST(ArchiveSearch, MatchingMembersAreListedBetweenSeparatorsInArchiveOrder) {
  TempTree tree;
  tree.Write("A.LZH", Archive());
  tree.Write("B.LZH", LzhArchive({Level0("README")}));
  tree.Write("C.LZH", "no archive at all");
  Finder finder(OneDrive(tree), {"-O", "-L*.C", "*.LZH"}, tree.Root());
  EXPECT_EQ(finder.Run(), 0);
  std::vector<std::string> body = finder.Body();
  std::vector<std::string> expected = {
      "A:\\A.LZH", kSeparator, "    MAIN.C", " +  util.c", " +  x.c", kSeparator, "A:\\B.LZH", "A:\\C.LZH",
      "                  --------------     3 files. --------------",
      "                                 (   1 files)",
      "",
      "            " + std::string(12, ' ') + "  3 " + Sjis("個のファイルが検索されました."),
  };
  // The next line forms body.begin() + expected.size(), which would run past the end of a shorter
  // body; the assertion ends the test before that.
  ASSERT_GE(body.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(body.begin(), body.begin() + expected.size()), expected);
  // The archive total of the run is looked for on its own, since the comparison above stops at the
  // line with the number of files found.
  EXPECT_NE(std::find(body.begin(), body.end(), Sjis("                              (該当書庫    1 個)")), body.end());
}

// Run without -O, so the found line has its full width. The rows are checked by their distance
// from MAIN.C: one up is the separator, two up the found line. An empty row between them, from a
// line feed after the 80th column, would shift the found line to three up.
TEST(ArchiveSearch, MemberLinesAreMagentaAndTheFoundLineFollowsOnItsOwnRow) {
  TempTree tree;
  tree.Write("A.LZH", Archive());
  Finder finder(OneDrive(tree), {"-L", "*.LZH"}, tree.Root());
  EXPECT_EQ(finder.Run(), 0);
  std::vector<ScreenRow> rows = finder.Rows();
  // RowText gives the characters without attributes, so the row is found by its text first and its
  // colour checked afterwards.
  auto row = std::find_if(rows.begin(), rows.end(), [](const ScreenRow& r) { return TextScreen::RowText(r) == "    MAIN.C"; });
  ASSERT_NE(row, rows.end());
  // Column 4 is the "M" of MAIN.C after four blanks; below, column 1 is the first dash of the
  // separator after its one blank.
  EXPECT_EQ(row->at(4).attribute, AttributeByteOf(kMagenta));
  EXPECT_EQ(TextScreen::RowText(*(row - 1)), kSeparator);
  EXPECT_EQ((row - 1)->at(1).attribute, AttributeByteOf(kMagenta));
  // The found-file line is 80 columns: the separator begins the next row.
  EXPECT_EQ(TextScreen::RowText(*(row - 2)).substr(0, 8), "A:\\A.LZH");
  // The colour must be put back after the list: at the end of the run the screen writes white
  // again.
  EXPECT_EQ(finder.machine.Screen().Attribute(), AttributeByteOf(kWhite));
}

// One set of -L options and the lines they must leave between the separators. The test itself adds
// -O in front and the file type *.LZH behind.
struct PatternCase {
  std::vector<std::string> arguments;
  std::vector<std::string> members;
};

// Several patterns add up: *.C gives three members and READ* the fourth. A NOT pattern takes away
// from what the others select, so *.* with ~M*.* leaves all but MAIN.C. README has no extension
// and is still matched by *.*.
TEST(ArchiveSearch, MemberPatterns) {
  // Names are matched upper-cased and shown as stored.
  const PatternCase cases[] = {
      {{"-L"}, {"    MAIN.C", " +  util.c", "    README", " +  x.c"}},
      {{"-LUTIL.C"}, {" +  util.c"}},
      {{"-L*.C", "-LREAD*"}, {"    MAIN.C", " +  util.c", "    README", " +  x.c"}},
      {{"-L~*.C"}, {"    README"}},            // a lone NOT pattern selects what it misses
      {{"-L*.*", "-L~M*.*"}, {" +  util.c", "    README", " +  x.c"}},
      {{"-LNONE.*"}, {}},
  };
  for (const PatternCase& c : cases) {
    // Each case gets a tree and a machine of its own, so no output of an earlier case is left in
    // the lines that are read.
    TempTree tree;
    tree.Write("A.LZH", Archive());
    std::vector<std::string> arguments = {"-O"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.push_back("*.LZH");
    Finder finder(OneDrive(tree), arguments, tree.Root());
    EXPECT_EQ(finder.Run(), 0);
    std::vector<std::string> body = finder.Body();
    std::vector<std::string> members;
    // The separator opens and closes the list: the first one turns inList on, the second turns it
    // off. The found line before it and the totals after it stay out. For -LNONE.* no line is
    // collected, and the empty vector is what the case expects.
    bool inList = false;
    for (const std::string& line : body) {
      if (line == kSeparator) {
        inList = !inList;
      } else if (inList) {
        members.push_back(line);
      }
    }
    // arguments.back() names the last -L option of the case in a failure message; the separator
    // and the path are not part of the comparison.
    EXPECT_EQ(members, c.members) << c.arguments.back();
  }
}

// The scan lists members up to the end of the data: of thirty one-byte level-0 members with
// four-byte names the last one is listed too, where a count of bytes advanced by each
// header's name length, 19 and packed size would run ahead of the position and reach the
// archive's length one member early.
TEST(ArchiveSearch, EveryMemberUpToTheEndOfTheDataIsListed) {
  // One loop builds the archive and the expected lines together, so the two cannot differ in
  // number or order. A scan that ended one member early would miss only "    M030".
  std::vector<LzhEntry> entries;
  std::vector<std::string> expected;
  for (int i = 1; i <= 30; ++i) {
    // "M" and three digits, M001 to M030, take five bytes with the closing NUL, so the buffer of
    // eight holds them and each name has the same length.
    char name[8];
    std::snprintf(name, sizeof name, "M%03d", i);
    entries.push_back(Level0(name, "x"));
    expected.push_back(std::string("    ") + name);
  }
  TempTree tree;
  tree.Write("THIRTY.LZH", LzhArchive(entries));
  Finder finder(OneDrive(tree), {"-O", "-L", "*.LZH"}, tree.Root());
  EXPECT_EQ(finder.Run(), 0);
  std::vector<std::string> body = finder.Body();
  // The members are the lines strictly between the first separator and the next one. Both
  // iterators are asserted before use, because first + 1 and the range itself need them to point
  // into the body.
  auto first = std::find(body.begin(), body.end(), kSeparator);
  ASSERT_NE(first, body.end());
  auto last = std::find(first + 1, body.end(), kSeparator);
  ASSERT_NE(last, body.end());
  EXPECT_EQ(std::vector<std::string>(first + 1, last), expected);
}

// Drive A finds three archives, two of them in SUB, and two hold a *.C member; drive B finds one
// without a match. So A shows 3 and 2, B shows 1 and 0, and the run adds the archives up to 2 + 0
// = 2.
TEST(ArchiveSearch, CountsPerDriveAndPerRun) {
  TempTree a, b;
  a.Write("ONE.LZH", Archive());
  a.Write("SUB/TWO.LZH", LzhArchive({Level0("X.C")}));
  a.Write("SUB/NONE.LZH", LzhArchive({Level0("X.TXT")}));
  b.Write("NONE.LZH", LzhArchive({Level0("Y.TXT")}));
  std::vector<DriveMount> drives = {{0, DriveKind::kSasi, a.Root()}, {1, DriveKind::kSasi, b.Root()}};
  Finder finder(drives, {"-O", "-L*.C", "A:", "B:", "*.LZH"}, a.Root());
  EXPECT_EQ(finder.Run(), 0);
  std::vector<std::string> lines = finder.machine.Lines();
  // Counts lines that equal the text in full. A result of exactly 1 also rules out that a drive's
  // total is printed twice or that both drives show the same number.
  auto count = [&](const std::string& text) { return std::count(lines.begin(), lines.end(), text); };
  EXPECT_EQ(count("                  --------------     3 files. --------------"), 1);
  EXPECT_EQ(count("                                 (   2 files)"), 1);
  EXPECT_EQ(count("                  --------------     1 files. --------------"), 1);
  EXPECT_EQ(count("                                 (   0 files)"), 1);
  EXPECT_EQ(count(Sjis("                              (該当書庫    2 個)")), 1);
}

// X.TXT does not match *.LZH, so no archive is ever opened. The run still ends with status 0 and
// prints the archive total, with a zero, beside the message that nothing was found.
TEST(ArchiveSearch, NothingFoundStillShowsTheArchiveLineWithZero) {
  TempTree tree;
  tree.File("X.TXT");
  Finder finder(OneDrive(tree), {"-L", "*.LZH"}, tree.Root());
  EXPECT_EQ(finder.Run(), 0);
  std::vector<std::string> lines = finder.machine.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "      Not found files."), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), Sjis("                              (該当書庫    0 個)")), lines.end());
}

// With -C the archive is a found file, but its members are not listed or counted. A plain -L would
// accept all four members, so the zeros come from -C and not from a pattern that misses.
TEST(ArchiveSearch, CountOnlyNeverCountsAnArchive) {
  TempTree tree;
  tree.Write("A.LZH", Archive());
  Finder finder(OneDrive(tree), {"-C", "-L", "*.LZH"}, tree.Root());
  EXPECT_EQ(finder.Run(), 0);
  std::vector<std::string> lines = finder.machine.Lines();
  EXPECT_EQ(std::find(lines.begin(), lines.end(), kSeparator), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "                  --------------     1 files. --------------"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "                                 (   0 files)"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), Sjis("                              (該当書庫    0 個)")), lines.end());
}

// B.LZH is found too, but has no member that matches *.C, so its path must not reach the file. -F
// without a path writes Venko.dat into the current folder, here the root of the tree.
TEST(ArchiveSearch, OnlyMatchingArchivesGoToTheListFile) {
  TempTree tree;
  tree.Write("A.LZH", Archive());
  tree.Write("B.LZH", LzhArchive({Level0("README")}));
  Finder finder(OneDrive(tree), {"-O", "-F", "-L*.C", "*.LZH"}, tree.Root());
  EXPECT_EQ(finder.Run(), 0);
  // Binary mode keeps the CR LF that ends each path as it was written.
  std::ifstream in(tree.Path("Venko.dat"), std::ios::binary);
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of a string.
  std::string list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(list, "A:\\A.LZH\r\n");
}

// A stopped run ends with status 1 and its closing message, and the first member of the archive is
// not shown any more.
TEST(ArchiveSearch, QHeldAtAHeaderStopsTheRunInOrder) {
  TempTree tree;
  tree.Write("A.LZH", Archive());
  Finder finder(OneDrive(tree), {"-O", "-L", "*.LZH"}, tree.Root());
  // Let the run reach the archive, then hold Q: the scan's first poll stops it.
  bool listed = false;
  // The callback runs at each key poll. It looks at the row above the cursor, where the last
  // finished line stands, and holds the key once the archive's line is there. The flag keeps it
  // from pressing Q again.
  finder.machine.OnKeyPoll([&](ScriptMachine& m, int) {
    if (!listed && m.Screen().RowText(m.Screen().CursorRow() - 1).rfind("A:\\A.LZH", 0) == 0) {
      m.HoldKey(kKeyQ);
      listed = true;
    }
  });
  EXPECT_EQ(finder.Run(), 1);
  std::vector<std::string> lines = finder.machine.Lines();
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "    MAIN.C"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), Sjis("終了します.")), lines.end());
}

// The name holds a title sequence, a bell, CR LF and a clear-screen sequence. If the screen obeyed
// them, the name would be split, the rows above it wiped and a "bell" event recorded; instead the
// bytes land in cells and NEXT follows on the very next line.
TEST(ArchiveSearch, ControlBytesOfANameAreShownNotObeyed) {
  TempTree tree;
  tree.Write("EVIL.LZH", LzhArchive({Level1("\x1b]2;title\x07\r\nX\x1b[2J"), Level0("NEXT")}));
  Finder finder(OneDrive(tree), {"-O", "-L", "*.LZH"}, tree.Root());
  EXPECT_EQ(finder.Run(), 0);
  std::vector<std::string> body = finder.Body();
  // Five lines are the least there can be: the found line, the separator, two members and the
  // closing separator.
  ASSERT_GE(body.size(), 5u);
  EXPECT_EQ(body[2], "    \x1b]2;title\x07\r\nX\x1b[2J");  // every byte in a cell of its own
  EXPECT_EQ(body[3], "    NEXT");
  EXPECT_TRUE(std::find(finder.machine.Events().begin(), finder.machine.Events().end(), "bell") == finder.machine.Events().end());
}

// An archive that changes after its folder was listed, before its turn: gone, or no longer a
// file, it is passed by as if it had never been there; another archive in its place is
// listed with its own size and members.
TEST(ArchiveSearch, AnArchiveChangedAfterTheListingIsTakenAsItIsNow) {
  // One way to change B.LZH in the middle of a run, and what is then shown of it.
  struct ChangeCase {
    const char* what;
    // ASSERT_EQ returns from the function it stands in, so these functions must return void. A
    // failed step ends only the change, and the run goes on.
    std::function<void(TempTree&)> change;
    std::vector<std::string> expected;  // the lines of B.LZH, from its found line on
  };
  // Two members with names that the first B.LZH does not have, both matching *.C. The list
  // therefore tells whether the old or the new archive was read, and its size is known from the
  // string.
  const std::string other = LzhArchive({Level0("OTHER.C"), Level0("MORE.C")});
  const ChangeCase cases[] = {
      {"removed", [](TempTree& t) { ASSERT_EQ(unlink(t.Path("B.LZH").c_str()), 0); }, {}},
      {"a FIFO in its place",
       [](TempTree& t) {
         ASSERT_EQ(unlink(t.Path("B.LZH").c_str()), 0);
         // Opening a FIFO for reading waits until there is a writer. None comes here, so a plain
         // open would hang the run.
         ASSERT_EQ(mkfifo(t.Path("B.LZH").c_str(), 0644), 0);
       },
       {}},
      {"a folder in its place",
       [](TempTree& t) {
         ASSERT_EQ(unlink(t.Path("B.LZH").c_str()), 0);
         ASSERT_EQ(mkdir(t.Path("B.LZH").c_str(), 0755), 0);
       },
       {}},
      {"a link to a device in its place",
       [](TempTree& t) {
         ASSERT_EQ(unlink(t.Path("B.LZH").c_str()), 0);
         // /dev/zero never reaches an end of file, so reading it like an archive would not end by
         // itself.
         ASSERT_EQ(symlink("/dev/zero", t.Path("B.LZH").c_str()), 0);
       },
       {}},
      {"a link to another archive in its place",
       [&](TempTree& t) {
         // NEW.TMP does not match *.LZH and is not found itself. The expected line is built in
         // columns: the path of 8 characters filled up to 53, 14 for date and time, the size
         // right-aligned in 8, and 5 for the attributes, 80 together.
         t.Write("NEW.TMP", other, 946728000);
         ASSERT_EQ(unlink(t.Path("B.LZH").c_str()), 0);
         // The target is relative and is resolved from the folder of the link, which is the root
         // of the tree.
         ASSERT_EQ(symlink("NEW.TMP", t.Path("B.LZH").c_str()), 0);
       },
       {"A:\\B.LZH" + std::string(53 - 8, ' ') + "00/ 1/ 1 12:00" + std::string(8 - std::to_string(other.size()).size(), ' ') +
            std::to_string(other.size()) + " A---",
        kSeparator, "    OTHER.C", "    MORE.C", kSeparator}},
      {"another archive in its place",
       [&](TempTree& t) {
         t.Write("NEW.TMP", other, 946728000);  // 2000-01-01 12:00 UTC
         // rename puts the new file over the old name in one step, so no unlink is needed first.
         ASSERT_EQ(rename(t.Path("NEW.TMP").c_str(), t.Path("B.LZH").c_str()), 0);
       },
       {"A:\\B.LZH" + std::string(53 - 8, ' ') + "00/ 1/ 1 12:00" + std::string(8 - std::to_string(other.size()).size(), ' ') +
            std::to_string(other.size()) + " A---",
        kSeparator, "    OTHER.C", "    MORE.C", kSeparator}},
  };
  for (const ChangeCase& c : cases) {
    TempTree tree;
    tree.Write("A.LZH", Archive());
    tree.Write("B.LZH", LzhArchive({Level0("B.C")}));
    // -O is left out on purpose of the check: only the full found line shows the size and the date
    // of the file that is there now.
    Finder finder(OneDrive(tree), {"-L*.C", "*.LZH"}, tree.Root());
    bool changed = false;
    finder.machine.OnKeyPoll([&](ScriptMachine& m, int) {
      // The change waits until the line of A.LZH is on the screen. The folder has been listed by
      // then and B.LZH is still to come. The flag makes it happen once; a second unlink in the
      // "removed" case would fail.
      if (!changed && m.Screen().RowText(m.Screen().CursorRow() - 1).rfind("A:\\A.LZH", 0) == 0) {
        c.change(tree);
        changed = true;
      }
    });
    EXPECT_EQ(finder.Run(), 0) << c.what;
    EXPECT_TRUE(changed) << c.what;
    std::vector<std::string> body = finder.Body();
    // The first total line, with three blanks in front and "files." in it, closes the part that
    // belongs to the found files.
    auto end = std::find_if(body.begin(), body.end(), [](const std::string& l) { return l.rfind("   ", 0) == 0 && l.find("files.") != std::string::npos; });
    // Searched only up to the total. If B.LZH is not shown, b equals end and the range is empty,
    // which is what the cases with an empty list expect.
    auto b = std::find_if(body.begin(), end, [](const std::string& l) { return l.rfind("A:\\B.LZH", 0) == 0; });
    EXPECT_EQ(std::vector<std::string>(b, end), c.expected) << c.what;
    // Passing the file by must be silent as well: no message about an archive that cannot be
    // opened.
    EXPECT_EQ(std::find_if(body.begin(), body.end(), [](const std::string& l) { return l.rfind("Can't open", 0) == 0; }), body.end()) << c.what;
  }
}

// End-to-end: the built program, plain output.
TEST(ArchiveSearchProgram, UnreadableArchiveIsReportedAndCounted) {
  TempTree tree;
  tree.Write("LOCKED.LZH", Archive());
  tree.Write("OPEN.LZH", Archive());
  // The program runs under another user id, who must be able to enter and read the folder; the
  // modes are set after the files are written.
  ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
  ASSERT_EQ(chmod(tree.Path("OPEN.LZH").c_str(), 0644), 0);
  ASSERT_EQ(chmod(tree.Path("LOCKED.LZH").c_str(), 0), 0);
  ProcessOptions options = OnDrive(tree, {"-O", "-L*.C", "*.LZH"});
  options.userId = 65534;  // nobody: root would open the locked archive all the same
  std::string program = CopyOfFinder(tree);
  ProcessResult result = RunProcess(program, options);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  // The message takes the place of the member list: it follows the found line directly, without
  // separators.
  EXPECT_NE(result.out.find("A:\\LOCKED.LZH\nCan't open A:\\LOCKED.LZH.\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("A:\\OPEN.LZH\n -----------------\n    MAIN.C\n"), std::string::npos) << result.out;
  // The 2 is OPEN.LZH with its match and LOCKED.LZH, which could not be looked into. The exit
  // status stays 0 all the same.
  EXPECT_NE(result.out.find("                                 (   2 files)\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("(該当書庫    2 個)"), std::string::npos) << result.out;

  // Counting only, no member counts, but the archive that cannot be opened still does.
  options.arguments = {"-C", "-L*.C", "*.LZH"};
  result = RunProcess(program, options);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("Can't open A:\\LOCKED.LZH."), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("MAIN.C"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("                                 (   1 files)\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("(該当書庫    1 個)"), std::string::npos) << result.out;
}

// The screen keeps the raw bytes in its cells; on the way to the terminal ESC, BEL and LF become
// the visible signs U+241B, U+2407 and U+240A. So the output holds no ESC or BEL, and the name
// stays on one line.
TEST(ArchiveSearchProgram, NameWithATitleSequenceReachesTheTerminalAsPictures) {
  TempTree tree;
  tree.Write("EVIL.LZH", LzhArchive({Level1("\x1b]2;malicious\x07\n")}));
  ProcessResult result = RunProcess(VENKO_BINARY, OnDrive(tree, {"-O", "-L", "*.LZH"}));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(result.out.find('\x07'), std::string::npos);
  EXPECT_NE(result.out.find("    \u241b]2;malicious\u2407\u240a\n"), std::string::npos) << result.out;
}

// Three kinds of name: kanji, a folder and a file whose first characters end in 5Ch, and
// single-byte katakana. In the second only the byte between the two kanji splits the path, so the
// folder is cut off and the whole of 能力.txt is shown after " +  ".
TEST(ArchiveSearchProgram, ShiftJisNamesAreShownInTheTerminalsCodeSet) {
  TempTree tree;
  // 表 (95h 5Ch) and 能 (94h 5Ch) end in the byte of "\", which is no separator inside them.
  tree.Write("SJIS.LZH", LzhArchive({Level0("\x8a\xbf\x8e\x9a.txt"), Level0("\x95\x5c\\\x94\x5c\x97\xcd.txt"),
                                          Level2({{1, "\xb6\xc5.TXT"}})}));
  ProcessResult result = RunProcess(VENKO_BINARY, OnDrive(tree, {"-O", "-L", "*.LZH"}));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("    漢字.txt\n +  能力.txt\n    ｶﾅ.TXT\n"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace venko::testing
