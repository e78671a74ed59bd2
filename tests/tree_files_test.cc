// The tree files of the quick search: fdtree.dat and fstree.dat lines read into the current
// directory path, line parts past 126 characters, text-mode reading, paths that would not fit,
// and whole quick searches of a drive on the script machine.
#include "finder/tree_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "finder/installed_block.h"
#include "finder/quick_search.h"
#include "finder/run_driver.h"
#include "machine/charset.h"
#include "script/script_machine.h"
#include "support/temp_tree.h"

namespace venko::testing {
namespace {

using Paths = std::vector<std::string>;

// The PC-98 ruled lines of fstree.dat and its full-width blank.
const std::string kVertical = "\x86\xa4";  // │
const std::string kBranch = "\x86\xbe";    // ├
const std::string kLast = "\x86\xb6";      // └
// The second byte is 40h, inside the range a name keeps, so the blank has to be taken as a whole
// pair or an @ would enter the name. The row that ends in this blank expects ABCD, without one.
const std::string kBlank = "\x81\x40";     // full-width blank

// Takes the line function as a pointer so that both formats run through the same loop. An empty
// file gives no paths at all, not even the root.
Paths Read(const std::string& file, bool (*readLine)(TreeLineReader&, TreePath&)) {
  MemorySource source(file.data(), file.size());
  TreeLineReader reader(source);
  // One path object serves every line of a file: a line's depth says how much of the path left by
  // the earlier lines is kept, so a fresh object per line would lose the parents.
  TreePath current('C');
  Paths paths;
  while (readLine(reader, current)) paths.push_back(current.path.c_str());
  return paths;
}

struct TreeCase {
  const char* what;
  std::string file;
  Paths expected;
};

// The first - stands at index 1, 4 and 7 for the three levels, three columns apart, and the
// expected paths keep 0, 1 and 2 directories before the new name is added.
TEST(FdTree, Lines) {
  const std::string a120(120, 'A');
  // Together with +- this fills a line part of exactly 126 characters, so the +-B behind it is
  // read as a line of its own. The long name itself would need 3 + 124 + 1 = 128 characters and is
  // missing from the expected paths.
  const std::string a124(124, 'A');
  const TreeCase cases[] = {
      {"depths from the first -", "C:\\\n+-DOS\n|  +-BIN\n|  |  +-OLD\n+-UTIL\n",
       {"C:\\", "C:\\DOS\\", "C:\\DOS\\BIN\\", "C:\\DOS\\BIN\\OLD\\", "C:\\UTIL\\"}},
      {"a name loses its - and |", "\\\n+-MY-DIR\n+-A|B C\n", {"C:\\", "C:\\MYDIR\\", "C:\\ABC\\"}},
      {"four characters before - is depth 1", "\\\n+-DOS\n|  +-BIN\n", {"C:\\", "C:\\DOS\\", "C:\\DOS\\BIN\\"}},
      {"a line without \\ or - is passed over", "\\\n\n   |\nJUNK\n+-DOS\n", {"C:\\", "C:\\DOS\\"}},
      {"a \\ anywhere makes a root line", "A:\\ROOT\n+-DOS\nX\\\n", {"C:\\", "C:\\DOS\\", "C:\\DOS\\\\"}},
      {"a line deeper than the path goes at its end", "\\\n|  |  |  +-DEEP\n", {"C:\\", "C:\\DEEP\\"}},
      {"Shift-JIS bytes 80h-FFh dropped, trail bytes below 80h kept", "\\\n+-DATA\x8a\xbf\x8e\x9a\n+-\x83\x5e\x83\x43\n",
       {"C:\\", "C:\\DATA\\", "C:\\^C\\"}},
      {"a Shift-JIS trail byte 5Ch is a \\: a root line", "\\\n+-DOS\n+-\x83\x5c\x83t\n", {"C:\\", "C:\\DOS\\", "C:\\DOS\\\\"}},
      {"CR LF, a last line without LF", "\\\r\n+-DOS\r\n+-UTIL", {"C:\\", "C:\\DOS\\", "C:\\UTIL\\"}},
      {"Ctrl-Z ends the file", "\\\n+-DOS\n\x1a+-UTIL\n", {"C:\\", "C:\\DOS\\"}},
      {"a NUL ends the line", std::string("\\\n+-DOS\0X\n+-UT\0IL\n", 19), {"C:\\", "C:\\DOS\\", "C:\\UT\\"}},
      {"a directory named twice", "\\\n+-DOS\n+-DOS\n", {"C:\\", "C:\\DOS\\", "C:\\DOS\\"}},
      {"a 124-character path fits", "\\\n+-" + a120 + "\n", {"C:\\", "C:\\" + a120 + "\\"}},
      // 126 characters are a line; the rest of the line comes as a line of its own.
      {"a line of more than 126 characters is read in parts", "\\\n+-" + a124 + "+-B\n+-C\n",
       {"C:\\", "C:\\B\\", "C:\\C\\"}},
      {"a directory past 127 characters and its children are passed over, its sibling is not",
       "\\\n+-" + a120 + "\n|  +-TOOLONG\n|  |  +-DEEPER\n|  +-TOOLONG2\n+-NEXT\n|  +-SUB\n",
       {"C:\\", "C:\\" + a120 + "\\", "C:\\NEXT\\", "C:\\NEXT\\SUB\\"}},
      {"an empty file", "", {}},
  };
  // Whole lists are compared, so a missing, extra or misplaced path fails too; the row's text
  // tells which case it was.
  for (const TreeCase& c : cases) EXPECT_EQ(Read(c.file, ReadFdTreeLine), c.expected) << c.what;
}

// Depth here is the number of two-byte ruled or blank pairs, not a column. In the row with an odd
// lead, X takes the first byte of the branch into its pair, no pair matches, and the line counts
// as depth 0.
TEST(FsTree, Lines) {
  const TreeCase cases[] = {
      {"one pair before the first level, two before the second",
       "\\\n" + kBranch + "DOS\n" + kVertical + kLast + "BIN\n" + kLast + "UTIL\n" + kBlank + kLast + "SUB\n",
       {"C:\\", "C:\\DOS\\", "C:\\DOS\\BIN\\", "C:\\UTIL\\", "C:\\UTIL\\SUB\\"}},
      {"a pair counts wherever it stands", "\\\n" + kBranch + "DOS\n" + "AB" + kVertical + "CD" + kBlank + "\n",
       {"C:\\", "C:\\DOS\\", "C:\\DOS\\ABCD\\"}},
      {"only a first \\ makes a root line; a blank is part of a name",
       "\\\n" + kBranch + "MY DIR\n" + kBranch + "A\\B\n",
       {"C:\\", "C:\\MY DIR\\", "C:\\A\\B\\"}},
      {"pairs from the line's start: an odd lead shifts them", "\\\nX" + kBranch + "YZ\n", {"C:\\", "C:\\XYZ\\"}},
      {"a last odd byte is ignored", "\\\n" + kBranch + "ABC", {"C:\\", "C:\\AB\\"}},
      {"depth 0 goes at the end of the path", "\\\n" + kBranch + "DOS\nTOP\n", {"C:\\", "C:\\DOS\\", "C:\\DOS\\TOP\\"}},
      {"Shift-JIS bytes 20h-7Fh kept, others dropped", "\\\n" + kBranch + "\x95\x5c\x8e\xa6\n",
       {"C:\\", "C:\\\\\\"}},
      {"CR LF and Ctrl-Z", "\\\r\n" + kBranch + "DOS\r\n\x1a" + kBranch + "UTIL\r\n", {"C:\\", "C:\\DOS\\"}},
      {"a directory named twice", "\\\n" + kBranch + "DOS\n" + kBranch + "DOS\n", {"C:\\", "C:\\DOS\\", "C:\\DOS\\"}},
      {"an empty file", "", {}},
  };
  for (const TreeCase& c : cases) EXPECT_EQ(Read(c.file, ReadFsTreeLine), c.expected) << c.what;
}

TEST(FsTree, DeepTreeNeverOverrunsThePath) {
  std::string file = "\\\n";
  for (int depth = 1; depth <= 80; ++depth) {
    std::string line;
    for (int i = 0; i < depth; ++i) line += kVertical;
    // The cut at 120 bytes leaves 60 whole pairs, and with DIR the line has 123 characters, so it
    // is still read in one part.
    file += line.substr(0, 120) + "DIR\n";
  }
  Paths paths = Read(file, ReadFsTreeLine);
  // Stops the test here on an empty list, because back() below needs at least one path.
  ASSERT_FALSE(paths.empty());
  for (const std::string& p : paths) EXPECT_LE(p.size(), 127u);
  EXPECT_EQ(paths.back().substr(0, 11), "C:\\DIR\\DIR\\");
}

// Whole quick searches on the script machine.
std::vector<std::string> FoundPaths(const std::vector<std::string>& lines) {
  std::vector<std::string> paths;
  for (const std::string& line : lines) {
    // Searching backwards from position 0 can match only at the start of the line, which drops
    // headings and totals. Files found on other drives are dropped as well.
    if (line.rfind("A:\\", 0) == 0) paths.push_back(line);
  }
  return paths;
}

// Mounts the tree as drive A and makes it the working folder. The machine is a member so that its
// output can still be read after Run.
struct QuickRun {
  explicit QuickRun(const TempTree& tree, std::vector<std::string> arguments = {"-Q", "-O", "*.C"})
      : machine({{0, DriveKind::kSasi, tree.Root()}}, tree.Root(), std::move(arguments)) {}
  int Run() { return RunFinder(machine, InstalledBlock()); }
  ScriptMachine machine;
};

// No tree file in these tests names UNLISTED, so D.C turns up only when the drive itself is
// walked.
void Fixture(TempTree& tree) {
  tree.File("ROOT.C");
  tree.File("DOS/A.C");
  tree.File("DOS/BIN/B.C");
  tree.File("UTIL/C.C");
  tree.File("UNLISTED/D.C");
}

TEST(QuickSearch, FdTreeDirectoriesInFileOrder) {
  TempTree tree;
  Fixture(tree);
  // UTIL stands before DOS and again at the end, so C.C is expected twice and in file order. GONE
  // is not on the drive; it adds no line and does not stop the search.
  tree.Write("fdtree.dat", "A:\\\r\n+-UTIL\r\n+-DOS\r\n|  +-BIN\r\n+-GONE\r\n+-UTIL\r\n");
  QuickRun run(tree);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(FoundPaths(run.machine.Lines()),
            (Paths{"A:\\ROOT.C", "A:\\UTIL\\C.C", "A:\\DOS\\A.C", "A:\\DOS\\BIN\\B.C", "A:\\UTIL\\C.C"}));
}

TEST(QuickSearch, FsTreeDirectoriesInFileOrder) {
  TempTree tree;
  Fixture(tree);
  // Written in capitals, unlike the other tree files here, and still expected to be found. D.C
  // missing from the result shows that the drive was not walked instead.
  tree.Write("FSTREE.DAT", "\\\r\n" + kBranch + "DOS\r\n" + kVertical + kLast + "BIN\r\n" + kLast + "UTIL\r\n");
  QuickRun run(tree);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(FoundPaths(run.machine.Lines()), (Paths{"A:\\ROOT.C", "A:\\DOS\\A.C", "A:\\DOS\\BIN\\B.C", "A:\\UTIL\\C.C"}));
}

TEST(QuickSearch, BothFilesUseFdTree) {
  TempTree tree;
  Fixture(tree);
  // The two files name different directories, so the result tells which one was read. BIN is not
  // listed, and B.C stays out although its parent DOS is searched.
  tree.Write("fdtree.dat", "\\\n+-DOS\n");
  tree.Write("fstree.dat", "\\\n" + kBranch + "UTIL\n");
  QuickRun run(tree);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(FoundPaths(run.machine.Lines()), (Paths{"A:\\ROOT.C", "A:\\DOS\\A.C"}));
}

TEST(QuickSearch, NoTreeFileWalksTheDriveWithTheSameUnitEnd) {
  TempTree tree;
  Fixture(tree);
  QuickRun run(tree);
  EXPECT_EQ(run.Run(), 0);
  std::vector<std::string> lines = run.machine.Lines();
  // All five files of the fixture, D.C included, come from the walk that replaces the missing
  // list.
  EXPECT_EQ(FoundPaths(lines).size(), 5u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "                  --------------     5 files. --------------"), lines.end());
  EXPECT_NE(std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find(" Quick Search ") != std::string::npos; }),
            lines.end());
}

TEST(QuickSearch, EmptyTreeFileFindsNothing) {
  TempTree tree;
  Fixture(tree);
  // A file that exists but is empty does not lead to a walk. Even ROOT.C is not found, since the
  // root is searched only when a line names it.
  tree.Write("fdtree.dat", "");
  QuickRun run(tree);
  EXPECT_EQ(run.Run(), 0);
  std::vector<std::string> lines = run.machine.Lines();
  EXPECT_TRUE(FoundPaths(lines).empty());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "      Not found files."), lines.end());
}

TEST(QuickSearch, EveryDriveHasItsOwnTreeAndUnit) {
  TempTree a, b;
  Fixture(a);
  Fixture(b);
  // Drive A lists its root and DOS, which gives ROOT.C and A.C; drive B has no tree file and is
  // walked for all five.
  a.Write("fdtree.dat", "\\\n+-DOS\n");
  std::vector<DriveMount> drives = {{0, DriveKind::kSasi, a.Root()}, {1, DriveKind::kSasi, b.Root()}};
  ScriptMachine machine(drives, a.Root(), {"-Q", "-O", "A:", "B:", "*.C"});
  EXPECT_EQ(RunFinder(machine, InstalledBlock()), 0);
  std::vector<std::string> lines = machine.Lines();
  // Each count must appear exactly once: the drives are totalled separately, and neither tree file
  // nor count carries over to the next drive.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "                  --------------     2 files. --------------"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "                  --------------     5 files. --------------"), 1);
}

}  // namespace
}  // namespace venko::testing
