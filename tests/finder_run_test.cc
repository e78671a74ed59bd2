// Whole runs of the finder in-process on the script machine: a fixture tree as drives, a
// command line, held keys and disk states scripted; the screen, the files and the exit
// status checked.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "finder/installed_block.h"
#include "finder/run_driver.h"
#include "machine/charset.h"
#include "pc98/keyboard.h"
#include "script/script_machine.h"
#include "support/temp_tree.h"
#include "support/sjis.h"

namespace venko::testing {
namespace {

std::vector<std::string> PathLines(const std::vector<std::string>& lines) {
  std::vector<std::string> paths;
  for (const std::string& line : lines) {
    if (line.size() > 2 && line[1] == ':' && line[2] == '\\') paths.push_back(line);
  }
  return paths;
}

// The text may stand anywhere in a line, and bytes are compared, so the encodings must agree: a
// Japanese literal has to be looked for in Utf8Lines(), or be converted with Sjis() for Lines().
// ASCII text can be looked for in either.
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Keeps the machine as a member so that its screen, events and files can still be examined after
// Run() has returned. Keys, environment values and disk states have to be scripted on it before
// Run(), since that call carries the whole run to its end.
struct Finder {
  explicit Finder(std::vector<DriveMount> drives, std::vector<std::string> arguments, const std::string& cwd)
      : machine(std::move(drives), cwd, std::move(arguments)) {}
  int Run() { return RunFinder(machine, InstalledBlock()); }
  ScriptMachine machine;
};

// Mounts the fixture's root as drive 0, which the runs show as A:, so the fixture file "SUB/B.C"
// is expected as "A:\SUB\B.C".
std::vector<DriveMount> OneDrive(const TempTree& tree) { return {{0, DriveKind::kSasi, tree.Root()}}; }

TEST(FinderRun, UsageScreenIsByteExactInShiftJis) {
  TempTree tree;
  Finder finder(OneDrive(tree), {}, tree.Root());
  // An empty command line gives the usage screen and status 1, unlike a search that finds nothing,
  // which ends with 0.
  EXPECT_EQ(finder.Run(), 1);
  std::vector<std::string> lines = finder.machine.Lines();
  // Has to be an ASSERT: the checks below index up to lines[24], which would be out of range on a
  // shorter screen.
  ASSERT_EQ(lines.size(), 25u);
  // The escapes are Shift_JIS bytes: pairs such as 82h 75h are full-width letters, and A5h alone
  // is the one-byte half-width middle dot. Lines() is compared here rather than Utf8Lines() so
  // that the bytes themselves are checked.
  EXPECT_EQ(lines[0], "======= \x82\x75\x82\x85\x82\x8e\x82\x8b\x82\x8f \xa5version 2.10\xa5 =======");
  EXPECT_EQ(lines[3], "         *-*     Usage     *-*");
  EXPECT_EQ(lines[7], Sjis("     全ドライブ\u3000           M"));
  EXPECT_EQ(lines[11], Sjis("     時\u3000間           Tx:x:x[+|-...]"));
  EXPECT_EQ(lines[12], Sjis("     書庫内検索\u3000     L[filetype]"));
  EXPECT_EQ(lines[17], "    - \xa5 - \xa5 - \xa5 - \xa5 - \xa5 - \xa5 - \xa5 - \xa5 -");
  // The escaped bytes are half-width katakana of one byte each; only the kanji after them goes
  // through Sjis().
  EXPECT_EQ(lines[23], "           --\xb5\xcc\xdf\xbc\xae\xdd" + Sjis("名") + ",--?,--+");
  EXPECT_EQ(lines[24], "  -----------------------------------");
  // Nothing of the machine was changed: no break handler, cursor untouched.
  EXPECT_TRUE(finder.machine.Events().empty());
}

TEST(FinderRun, WalkReportsFilesBeforeSubdirectoriesAndCountsThem) {
  TempTree tree;
  tree.File("Z.C", 10);
  // The names are chosen so that plain sorting would give another order: Z.C comes last by name
  // but is expected first, because the root's own files precede its subdirectories. A\C\D.C then
  // comes before B\E.C, as each subtree is finished before its sibling starts.
  tree.File("A/B.C", 20);
  tree.File("A/C/D.C", 30);
  tree.File("B/E.C", 40);
  tree.File("B/NOTE.TXT", 5);
  Finder finder(OneDrive(tree), {"-O", "*.C"}, tree.Root());
  EXPECT_EQ(finder.Run(), 0);
  std::vector<std::string> lines = finder.machine.Lines();
  EXPECT_EQ(PathLines(lines), (std::vector<std::string>{"A:\\Z.C", "A:\\A\\B.C", "A:\\A\\C\\D.C", "A:\\B\\E.C"}));
  EXPECT_TRUE(Contains(lines, "--------------     4 files. --------------"));
  // The sizes of the four matches add up: 10 + 20 + 30 + 40 = 100. NOTE.TXT would make it 105 if
  // files outside the pattern were counted.
  EXPECT_TRUE(Contains(lines, "                  100 "));
  EXPECT_TRUE(Contains(lines, ">>>Search>>>filetype ... *.C"));
  // The machine was prepared and put back.
  const auto& events = finder.machine.Events();
  EXPECT_EQ(events.front(), "break ignored");
  EXPECT_NE(std::find(events.begin(), events.end(), "cursor on"), events.end());
}

TEST(FinderRun, SeveralPatternsShowInCommandLineOrder) {
  TempTree tree;
  // X.H is created first but expected second, so the order of creation on the host must not show
  // through.
  tree.File("X.H");
  tree.File("X.C");
  Finder finder(OneDrive(tree), {"-O", "*.C", "*.H"}, tree.Root());
  EXPECT_EQ(finder.Run(), 0);
  EXPECT_TRUE(Contains(finder.machine.Lines(), ">>>Search>>>filetype ... *.C *.H"));
  EXPECT_EQ(PathLines(finder.machine.Lines()), (std::vector<std::string>{"A:\\X.C", "A:\\X.H"}));
}

TEST(FinderRun, QHeldStopsTheWalkInOrder) {
  TempTree tree;
  for (int i = 0; i < 20; ++i) tree.File("F" + std::to_string(i) + ".TXT");
  Finder finder(OneDrive(tree), {"-O", "*.TXT"}, tree.Root());
  // The key goes down at the twelfth poll and stays down, so the run has already started its work
  // when it is told to stop.
  finder.machine.OnKeyPoll([](ScriptMachine& m, int poll) {
    if (poll == 12) m.HoldKey(kKeyQ);
  });
  EXPECT_EQ(finder.Run(), 1);
  std::vector<std::string> lines = finder.machine.Utf8Lines();
  EXPECT_TRUE(Contains(lines, "終了します."));
  // Only an upper bound is checked, because how many files are shown by the twelfth poll depends
  // on how often the run polls. The total in the next check must still be printed after a stop.
  EXPECT_LT(PathLines(lines).size(), 20u);
  EXPECT_TRUE(Contains(lines, "個のファイルが検索されました."));
}

TEST(FinderRun, ShiftHeldPausesUntilReleased) {
  TempTree tree;
  tree.File("A.TXT");
  tree.File("B.TXT");
  Finder finder(OneDrive(tree), {"-O", "*.TXT"}, tree.Root());
  // The pause has to go on polling the keyboard: the release is scripted for poll 40, so a wait
  // that did not poll would never end.
  finder.machine.OnKeyPoll([](ScriptMachine& m, int poll) {
    if (poll == 1) m.HoldKey(kKeyShift);
    if (poll == 40) m.ReleaseKey(kKeyShift);
  });
  EXPECT_EQ(finder.Run(), 0);
  // Both files are still listed, so the pause delays the walk without losing an entry.
  EXPECT_EQ(PathLines(finder.machine.Lines()).size(), 2u);
  EXPECT_FALSE(Contains(finder.machine.Lines(), " wait ... ")) << "the pause text is erased";
  EXPECT_GT(finder.machine.VsyncCount(), 0);
}

TEST(FinderRun, DriveWordsSelectAndToggle) {
  TempTree tree;
  for (const char* d : {"a", "b", "c"}) tree.File(std::string(d) + "/X.TXT");
  std::vector<DriveMount> drives = {{0, DriveKind::kSasi, tree.Path("a")},
                                    {1, DriveKind::kSasi, tree.Path("b")},
                                    {2, DriveKind::kSasi, tree.Path("c")}};
  // Each drive word flips its drive. With -M all three start selected, so "a:" takes A out,
  // whether it stands before or after -M. "b: b:" cancels itself, and with no -M the run falls
  // back to the current drive, A. "c:*.TXT b:" shows B before C, so drives go in drive order, not
  // word order. Flipping all three off after -M leaves nothing to search, with no fallback to the
  // current drive.
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> paths;
  } cases[] = {
      {{"-O", "-M", "a:", "*.TXT"}, {"B:\\X.TXT", "C:\\X.TXT"}},
      {{"-O", "a:", "-M", "*.TXT"}, {"B:\\X.TXT", "C:\\X.TXT"}},
      {{"-O", "b:", "b:", "*.TXT"}, {"A:\\X.TXT"}},
      {{"-O", "c:*.TXT", "b:"}, {"B:\\X.TXT", "C:\\X.TXT"}},
      {{"-O", "-M", "a:", "b:", "c:", "*.TXT"}, {}},
  };
  for (const Case& c : cases) {
    // Indexes 1 and 2 require at least three arguments in every row of the table.
    SCOPED_TRACE(c.arguments[1] + " " + c.arguments[2]);
    Finder finder(drives, c.arguments, tree.Path("a"));
    EXPECT_EQ(finder.Run(), 0);
    EXPECT_EQ(PathLines(finder.machine.Lines()), c.paths);
  }
}

TEST(FinderRun, NotReadyDriveIsReportedUnlessAllDrives) {
  TempTree tree;
  tree.File("a/X.TXT");
  // The folder "gone" is not created, which is what makes drive B not ready.
  std::vector<DriveMount> drives = {{0, DriveKind::kSasi, tree.Path("a")}, {1, DriveKind::kFdd, tree.Path("gone")}};
  Finder named(drives, {"-O", "b:", "*.TXT"}, tree.Path("a"));
  EXPECT_EQ(named.Run(), 0);
  EXPECT_TRUE(Contains(named.machine.Lines(), "    B drive not ready..."));
  // With -M the user did not name B, so the missing disk is passed over silently and A is still
  // searched. The status is 0 in both runs.
  Finder all(drives, {"-O", "-M", "*.TXT"}, tree.Path("a"));
  EXPECT_EQ(all.Run(), 0);
  EXPECT_FALSE(Contains(all.machine.Lines(), "not ready"));
  EXPECT_EQ(PathLines(all.machine.Lines()), std::vector<std::string>{"A:\\X.TXT"});
}

TEST(FinderRun, UnformattedFloppyIsSkippedUnlessFormatCheckIsOff) {
  TempTree tree;
  tree.File("b/X.TXT");
  std::vector<DriveMount> drives = {{0, DriveKind::kSasi, tree.Root()}, {1, DriveKind::kFdd, tree.Path("b")}};
  Finder checked(drives, {"-O", "b:", "*.TXT"}, tree.Root());
  // The override belongs to one machine's files, so each of the two finders needs its own, set
  // before Run(). The folder behind B stays readable; only the reported state differs, so with -N
  // the file is found.
  checked.machine.Files().OverrideDiskState(1, DiskState::kUnformatted);
  EXPECT_EQ(checked.Run(), 0);
  EXPECT_TRUE(Contains(checked.machine.Utf8Lines(), "   未フォーマットディスク."));
  EXPECT_TRUE(PathLines(checked.machine.Lines()).empty());
  Finder unchecked(drives, {"-O", "-N", "b:", "*.TXT"}, tree.Root());
  unchecked.machine.Files().OverrideDiskState(1, DiskState::kUnformatted);
  EXPECT_EQ(unchecked.Run(), 0);
  EXPECT_EQ(PathLines(unchecked.machine.Lines()), std::vector<std::string>{"B:\\X.TXT"});
}

TEST(FinderRun, FloppyRepeatSearchesEachNewDiskOnce) {
  TempTree tree;
  tree.File("b/X.TXT");
  std::vector<DriveMount> drives = {{0, DriveKind::kSasi, tree.Root()}, {1, DriveKind::kFdd, tree.Path("b")}};
  Finder finder(drives, {"-O", "-R", "b:", "*.TXT"}, tree.Root());
  // After the first search the disk is taken out; the drive waits; a new disk goes in and is
  // searched once; then ESC ends the run.
  int phase = 0;
  int outAtPoll = 0;
  bool sawWaiting = false;
  const std::string waiting = Sjis("ドライブ待機中");
  finder.machine.OnKeyPoll([&](ScriptMachine& m, int poll) {
    // The screen is looked at on every poll because the waiting text need not still be there when
    // the run ends.
    for (int r = 0; r < TextScreen::kRows; ++r) {
      if (m.Screen().RowText(r).find(waiting) != std::string::npos) sawWaiting = true;
    }
    std::size_t found = PathLines(m.Lines()).size();
    if (phase == 0 && found == 1) {
      // Another disk goes in: the same folder with one more file.
      m.Files().OverrideDiskState(1, DiskState::kNotReady);
      // Added while the drive is not ready, so the first search cannot have listed it and the
      // second has to.
      tree.File("b/Y.TXT");
      outAtPoll = poll;
      phase = 1;
    } else if (phase == 1 && poll > outAtPoll + 30) {
      EXPECT_EQ(found, 1u) << "a drive without a disk is not searched";
      // An empty override gives the drive its real state back, so the folder now looks like a
      // freshly inserted disk.
      m.Files().OverrideDiskState(1, std::nullopt);
      phase = 2;
    } else if (phase == 2 && found == 3) {
      m.HoldKey(kKeyEsc);
      phase = 3;
    } else if (poll > 5000) {
      m.HoldKey(kKeyEsc);  // the new disk was never searched: end the run, the test fails
    }
  });
  EXPECT_EQ(finder.Run(), 1);
  EXPECT_EQ(phase, 3);
  EXPECT_EQ(PathLines(finder.machine.Lines()),
            (std::vector<std::string>{"B:\\X.TXT", "B:\\X.TXT", "B:\\Y.TXT"}));
  EXPECT_TRUE(sawWaiting);
}

// The wait for a disk reads typed keys as the menu does: a key other than Q or ESC is passed
// by, a Q ends the run in order.
TEST(FinderRun, FloppyWaitTakesTypedKeys) {
  TempTree tree;
  std::vector<DriveMount> drives = {{0, DriveKind::kSasi, tree.Root()}, {1, DriveKind::kFdd, tree.Path("b")}};
  Finder finder(drives, {"-O", "-R", "b:", "*.TXT"}, tree.Root());
  finder.machine.Files().OverrideDiskState(1, DiskState::kNotReady);
  // A typed key is held while it waits: the Q waiting after the two others ends the run.
  finder.machine.TypeKeys("x1q");
  int reads = 0;
  finder.machine.OnKeyRead([&](ScriptMachine&) { ++reads; });
  finder.machine.OnKeyPoll([](ScriptMachine& m, int poll) {
    if (poll > 5000) m.HoldKey(kKeyEsc);  // the keys were never read: end the run, the test fails
  });
  EXPECT_EQ(finder.Run(), 1);
  EXPECT_EQ(reads, 2);
  EXPECT_LT(finder.machine.VsyncCount(), 100);
}

TEST(FinderRun, FloppyRepeatOnAHardDiskSearchesOnce) {
  TempTree tree;
  tree.File("X.TXT");
  // No key is scripted, so the run must end by itself: if -R made a hard disk wait for a change,
  // Run() would not return.
  Finder finder(OneDrive(tree), {"-O", "-R", "a:", "*.TXT"}, tree.Root());
  EXPECT_EQ(finder.Run(), 0);
  EXPECT_EQ(PathLines(finder.machine.Lines()), std::vector<std::string>{"A:\\X.TXT"});
}

TEST(FinderRun, PathSearchStopsAtAnEmptyElement) {
  TempTree tree;
  tree.File("BIN/TOOL.EXE");
  tree.File("DOS/FORMAT.EXE");
  Finder finder(OneDrive(tree), {"-O", "-P", "*.EXE"}, tree.Root());
  // The double semicolon makes an empty second element, which ends the list, so DOS is not
  // searched although its FORMAT.EXE matches. The lower-case "a:\bin" is also expected back in
  // capitals.
  finder.machine.SetEnv("PATH", "a:\\bin;;A:\\DOS");
  EXPECT_EQ(finder.Run(), 0);
  std::vector<std::string> lines = finder.machine.Utf8Lines();
  EXPECT_EQ(PathLines(lines), std::vector<std::string>{"A:\\BIN\\TOOL.EXE"});
  EXPECT_TRUE(Contains(lines, " A:\\BIN\\ の検索を始めます."));
  EXPECT_TRUE(Contains(lines, "環境変数 "));
}

// A value longer than the 127 characters the run keeps is still a value: the whole
// directories that fit are searched, and none that fits is no reason to refuse the run.
TEST(FinderRun, PathSearchWithAValueLongerThanItsCapacity) {
  TempTree tree;
  tree.File("BIN/TOOL.EXE");
  // It holds no semicolon, so the path search sees one single element of 150 characters, which
  // cannot fit. In the second case "A:\BIN;" comes before it and fits, so that directory is still
  // searched.
  const std::string linuxPath =
      "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:/usr/games:/usr/local/games:"
      "/snap/bin:/opt/tools/bin:/home/user/.local/bin:/home/user/bin";
  ASSERT_GT(linuxPath.size(), 127u);
  struct Case {
    std::string value;
    std::vector<std::string> found;
  } cases[] = {
      {linuxPath, {}},
      {"A:\\BIN;" + linuxPath, {"A:\\BIN\\TOOL.EXE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Finder finder(OneDrive(tree), {"-O", "-P", "*.EXE"}, tree.Root());
    finder.machine.SetEnv("PATH", c.value);
    EXPECT_EQ(finder.Run(), 0);
    std::vector<std::string> lines = finder.machine.Utf8Lines();
    // The message for a missing variable must not appear: a value of which nothing could be kept
    // differs from no value at all.
    EXPECT_FALSE(Contains(lines, "環境変数が見つかりません."));
    EXPECT_EQ(PathLines(lines), c.found);
  }
}

TEST(FinderRun, PathSearchPassesByAnElementWithoutADrive) {
  TempTree tree;
  tree.File("BIN/TOOL.EXE");
  tree.File("DOS/FORMAT.EXE");
  Finder finder(OneDrive(tree), {"-O", "-P", "*.EXE"}, tree.Root());
  // Unlike an empty element, these two do not end the list. "\BIN" is passed by although that
  // folder exists on the current drive, and Q: is not mounted; the search goes on to A:\DOS.
  finder.machine.SetEnv("PATH", "\\BIN;Q:\\X;A:\\DOS");
  EXPECT_EQ(finder.Run(), 0);
  EXPECT_EQ(PathLines(finder.machine.Lines()), std::vector<std::string>{"A:\\DOS\\FORMAT.EXE"});
}

TEST(FinderRun, PathSearchWithALoneNotPatternSelectsWhatItDoesNotMatch) {
  TempTree tree;
  tree.File("BIN/TOOL.EXE");
  tree.File("BIN/TOOL.BAK");
  // The variable's name follows -P directly. With no positive pattern beside it, "~*.BAK" selects
  // everything else, here TOOL.EXE.
  Finder finder(OneDrive(tree), {"-O", "-PMYPATH", "~*.BAK"}, tree.Root());
  finder.machine.SetEnv("MYPATH", "A:\\BIN");
  EXPECT_EQ(finder.Run(), 0);
  EXPECT_EQ(PathLines(finder.machine.Lines()), std::vector<std::string>{"A:\\BIN\\TOOL.EXE"});
}

TEST(FinderRun, ListFileHoldsOnePathPerLineInCrLf) {
  TempTree tree;
  tree.File("A.C");
  tree.File("SUB/B.C");
  Finder finder(OneDrive(tree), {"-F", "*.C"}, tree.Root());
  EXPECT_EQ(finder.Run(), 0);
  std::ifstream in(tree.Path("Venko.dat"), std::ios::binary);
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of a string.
  std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(contents, "A:\\A.C\r\nA:\\SUB\\B.C\r\n");
  std::vector<std::string> lines = finder.machine.Utf8Lines();
  EXPECT_TRUE(Contains(lines, "検索ファイルを A:Venko.dat に保存します."));
  // This message differs from the one before in its ending, "saved" instead of "will be saved", so
  // it shows that the file was completed and not just announced.
  EXPECT_TRUE(Contains(lines, " 検索ファイルを A:Venko.dat に保存しました."));
}

// A list file that is a link is replaced by the new list; the file it pointed to, outside the
// drive, is not written. A read-only list file is refused before the run and kept.
TEST(FinderRun, ListFileReplacesALinkAndKeepsAReadOnlyFile) {
  TempTree tree;
  TempTree outside;
  tree.File("A.C");
  outside.Write("target", "outside\n");
  ASSERT_EQ(symlink(outside.Path("target").c_str(), tree.Path("Venko.dat").c_str()), 0);
  {
    Finder finder(OneDrive(tree), {"-F", "*.C"}, tree.Root());
    EXPECT_EQ(finder.Run(), 0);
  }
  EXPECT_EQ(outside.Read("target"), "outside\n");
  struct stat st;
  ASSERT_EQ(lstat(tree.Path("Venko.dat").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(tree.Read("Venko.dat"), "A:\\A.C\r\n");

  tree.Write("Venko.dat", "kept\r\n");
  chmod(tree.Path("Venko.dat").c_str(), 0444);
  Finder finder(OneDrive(tree), {"-F", "*.C"}, tree.Root());
  EXPECT_EQ(finder.Run(), 0);
  EXPECT_TRUE(Contains(finder.machine.Utf8Lines(), " A:Venko.dat が作成できません."));
  EXPECT_EQ(tree.Read("Venko.dat"), "kept\r\n");
}

TEST(FinderRun, ListFileOnARepeatedFloppyWarnsNotToChangeIt) {
  TempTree tree;
  std::vector<DriveMount> drives = {{0, DriveKind::kFdd, tree.Root()}};
  Finder finder(drives, {"-R", "-Fa:", "*.C"}, tree.Root());
  // ESC is held from the first poll on, since a repeated floppy search would otherwise wait for
  // another disk. The warning must be on the screen even so.
  finder.machine.OnKeyPoll([](ScriptMachine& m, int) { m.HoldKey(kKeyEsc); });
  EXPECT_EQ(finder.Run(), 1);
  EXPECT_TRUE(Contains(finder.machine.Utf8Lines(), " ファイル出力のため A を交換しないで下さい."));
}

TEST(FinderRun, ListFileThatCannotBeCreatedIsReportedAndTheRunGoesOn) {
  TempTree tree;
  tree.File("A.C");
  // The directory does not exist, so only the list file fails: A.C is still shown, the status is
  // still 0 and no "saved" message follows.
  Finder finder(OneDrive(tree), {"-Fa:\\NOSUCH\\DIR", "*.C"}, tree.Root());
  EXPECT_EQ(finder.Run(), 0);
  std::vector<std::string> lines = finder.machine.Utf8Lines();
  EXPECT_TRUE(Contains(lines, " A:\\NOSUCH\\DIR\\Venko.dat が作成できません."));
  EXPECT_EQ(PathLines(finder.machine.Lines()).size(), 1u);
  EXPECT_FALSE(Contains(lines, "保存しました"));
}

TEST(FinderRun, FilterEchoAndSelection) {
  TempTree tree;
  // The two files differ in size, date and time, so each filter below lets exactly one of them
  // through.
  tree.File("SMALL.TXT", 10, UtcTime(1994, 3, 1, 9, 0, 0));
  tree.File("BIG.TXT", 5000, UtcTime(1994, 4, 2, 13, 30, 0));
  // The echo shows how an option was understood: "1k" is 1000 bytes, not 1024, and an open end is
  // filled in, with 0 below for "-100" and 23:59:58 above for "12:00+". That is the last time a
  // DOS stamp can hold, as it counts in steps of two seconds.
  struct Case {
    std::string option;
    std::string echo;
    std::vector<std::string> paths;
  } cases[] = {
      {"-S1k+", "    Size : 1000～ bytes", {"A:\\BIG.TXT"}},
      {"-S-100", "    Size : 0～100 bytes", {"A:\\SMALL.TXT"}},
      {"-D1994/3/1", "    Date : 1994/ 3/ 1", {"A:\\SMALL.TXT"}},
      {"-T12:00+", "    Time : 12:00:00～23:59:58", {"A:\\BIG.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    Finder finder(OneDrive(tree), {"-O", c.option, "*.TXT"}, tree.Root());
    EXPECT_EQ(finder.Run(), 0);
    EXPECT_TRUE(Contains(finder.machine.Utf8Lines(), c.echo));
    EXPECT_EQ(PathLines(finder.machine.Lines()), c.paths);
  }
}

// Sizes past 4 GiB are filtered by their true size with bounds of 64 bits; the echo shows a
// bound past 32 bits as it was typed.
TEST(FinderRun, SizeFilterComparesTrueSizesWithBoundsPast32Bits) {
  TempTree tree;
  tree.File("SMALL.DAT", 100);
  tree.File("EDGE.DAT");
  tree.File("HUGE.DAT");
  ASSERT_EQ(truncate(tree.Path("EDGE.DAT").c_str(), 4294967295LL), 0);  // sparse
  ASSERT_EQ(truncate(tree.Path("HUGE.DAT").c_str(), 5000000000LL), 0);
  struct Case {
    std::string option;
    std::string echo;
    std::vector<std::string> paths;
  } cases[] = {
      {"-S5000m+", "    Size : 5000000000～ bytes", {"A:\\HUGE.DAT"}},
      {"-S4000m+", "    Size : 4000000000～ bytes", {"A:\\EDGE.DAT", "A:\\HUGE.DAT"}},
      {"-S100", "    Size : 100 bytes", {"A:\\SMALL.DAT"}},
      {"-S4294967295+", "    Size : 4294967295～ bytes", {"A:\\EDGE.DAT", "A:\\HUGE.DAT"}},
      {"-S4294967295", "    Size : 4294967295 bytes", {"A:\\EDGE.DAT"}},
      {"-S5000m", "    Size : 5000000000 bytes", {"A:\\HUGE.DAT"}},
      {"-S5000m-", "    Size : 0～5000000000 bytes", {"A:\\SMALL.DAT", "A:\\EDGE.DAT", "A:\\HUGE.DAT"}},
      {"-S4294967296-", "    Size : 0～4294967296 bytes", {"A:\\SMALL.DAT", "A:\\EDGE.DAT"}},
      {"-S100-4294967295", "    Size : 100～ bytes", {"A:\\SMALL.DAT", "A:\\EDGE.DAT", "A:\\HUGE.DAT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    Finder finder(OneDrive(tree), {"-O", c.option, "*.DAT"}, tree.Root());
    EXPECT_EQ(finder.Run(), 0);
    EXPECT_TRUE(Contains(finder.machine.Utf8Lines(), c.echo));
    std::vector<std::string> paths = PathLines(finder.machine.Lines());
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> expected = c.paths;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(paths, expected);
  }
}

// A folder whose search would pass a DOS path's 127 characters is passed by and named at the
// end on standard error; the run's status stays. Twenty folders of eight-character names, a
// file in each: thirteen are searched. With a last folder of five characters its path fits
// (126 characters with its "\") but its search does not: it is out of reach all the same.
TEST(FinderRun, FoldersTooDeepForADosPathAreNamedAtTheEnd) {
  for (const std::string fourteenth : {"FOLDER14", "ABCDE"}) {
    SCOPED_TRACE(fourteenth);
    TempTree tree;
    std::string host, dos = "A:";
    std::vector<std::string> found;
    for (int level = 1; level <= 20; ++level) {
      char name[16];
      std::snprintf(name, sizeof name, "FOLDER%02d", level);
      const std::string folder = level == 14 ? fourteenth : std::string(name);
      host += folder + "/";
      dos += "\\" + folder;
      tree.File(host + "F.TXT");
      if (level <= 13) found.push_back(dos + "\\F.TXT");
    }
    Finder finder(OneDrive(tree), {"-O", "*.TXT"}, tree.Root());
    EXPECT_EQ(finder.Run(), 0);
    // The screen's rows hold the first 80 characters of each path.
    std::vector<std::string> rows = PathLines(finder.machine.Lines());
    ASSERT_EQ(rows.size(), found.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], found[i].substr(0, 80));
    const std::string fourteenthPath = found.back().substr(0, found.back().size() - 5) + fourteenth;
    EXPECT_EQ(finder.machine.ErrorLines(),
              std::vector<std::string>{"venko: could not reach 1 folder: the DOS path is longer than 127 characters; "
                                       "the first is " + fourteenthPath});
  }
}

// A search through a sub-path ('BINARIES\*.TXT') counts the folders where the sub-path's
// search would pass the DOS path's 127 characters, though the folder itself fits.
TEST(FinderRun, FoldersWhoseSubPathSearchIsTooDeepAreNamedAtTheEnd) {
  TempTree tree;
  std::string host, dos = "A:";
  std::vector<std::string> found;
  for (int level = 1; level <= 13; ++level) {
    char name[16];
    std::snprintf(name, sizeof name, "FOLDER%02d", level);
    host += std::string(name) + "/";
    dos += "\\" + std::string(name);
    tree.File(host + "BINARIES/F.TXT");
    if (level <= 12) found.push_back(dos + "\\BINARIES\\F.TXT");
  }
  Finder finder(OneDrive(tree), {"-O", "BINARIES\\*.TXT"}, tree.Root());
  EXPECT_EQ(finder.Run(), 0);
  std::vector<std::string> rows = PathLines(finder.machine.Lines());
  ASSERT_EQ(rows.size(), found.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], found[i].substr(0, 80));
  // Out of reach: the sub-path of FOLDER12\BINARIES (a folder the walk enters too), of
  // FOLDER13 and of FOLDER13\BINARIES, named by the first.
  const std::string twelfth = dos.substr(0, dos.size() - 9);
  EXPECT_EQ(finder.machine.ErrorLines(),
            std::vector<std::string>{"venko: could not reach 3 folders: the DOS path is longer than 127 characters; "
                                     "the first is " + twelfth + "\\BINARIES\\BINARIES"});
}

// The quick search counts the directories of its tree file that no DOS path reaches.
TEST(FinderRun, QuickSearchNamesTreeDirectoriesTooDeep) {
  TempTree tree;
  tree.File("ROOT.C");
  std::string file = "\\\r\n";
  std::string indent, fourteenth = "A:";
  auto name = [](int level) { return level == 14 ? std::string("ABCDE") : "FOLDER" + std::string(level < 10 ? "0" : "") + std::to_string(level); };
  for (int level = 1; level <= 16; ++level) {
    file += indent + "+-" + name(level) + "\r\n";
    indent += "   ";
    if (level <= 14) fourteenth += "\\" + name(level);
  }
  tree.Write("fdtree.dat", file);
  Finder finder(OneDrive(tree), {"-Q", "-O", "*.C"}, tree.Root());
  EXPECT_EQ(finder.Run(), 0);
  // The fourteenth fits (126 characters with its "\") but its search does not; the
  // fifteenth does not fit at all; the sixteenth, below it, is passed over unseen.
  EXPECT_EQ(finder.machine.ErrorLines(),
            std::vector<std::string>{"venko: could not reach 2 folders: the DOS path is longer than 127 characters; "
                                     "the first is " + fourteenth});
}

TEST(FinderRun, CountOnlyPrintsNoFileLines) {
  TempTree tree;
  tree.File("A.C");
  Finder finder(OneDrive(tree), {"-C", "*.C"}, tree.Root());
  EXPECT_EQ(finder.Run(), 0);
  // The total alone is printed; the matching file itself must leave no path line.
  EXPECT_TRUE(PathLines(finder.machine.Lines()).empty());
  EXPECT_TRUE(Contains(finder.machine.Lines(), "     1 files."));
}

TEST(FinderRun, ANotFoundUnitSaysSo) {
  TempTree tree;
  Finder finder(OneDrive(tree), {"*.C"}, tree.Root());
  EXPECT_EQ(finder.Run(), 0);
  EXPECT_TRUE(Contains(finder.machine.Lines(), "      Not found files."));
}

// Every host name shows up once under an 8.3 name that leads back to the same file.
TEST(FinderRun, HostNamesAreListedOnceAndReachedBack) {
  TempTree tree;
  // The names cover what makes an 8.3 name hard: too long, several dots, a leading dot, no
  // extension, and kanji. "readme.txt" and "README.TXT" differ only in case, so they need two
  // different short names; the host file system must keep them apart.
  const char* names[] = {"a_rather_long_file_name.text", "MixedCase.Txt", "several.dots.in.name", "日本語の名前.txt",
                         "readme.txt", "README.TXT", ".hidden", "plain", "表示.c"};
  for (const char* name : names) tree.File(std::string("sub/") + name, 7);
  ASSERT_EQ(chmod(tree.Path("sub/plain").c_str(), 0444), 0);
  Finder finder(OneDrive(tree), {"-O", "*.*"}, tree.Root());
  EXPECT_EQ(finder.Run(), 0);
  // Taken from Lines() and not Utf8Lines(), because these bytes are handed back to Dos().Open()
  // below as DOS names.
  std::vector<std::string> paths = PathLines(finder.machine.Lines());
  EXPECT_EQ(paths.size(), std::size(names));
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), paths.size());
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    int handle = -1;
    ASSERT_EQ(finder.machine.Dos().Open(path.c_str(), kOpenRead, &handle), kDosOk);
    char buffer[16];
    std::uint32_t got = 0;
    EXPECT_EQ(finder.machine.Dos().Read(handle, buffer, sizeof buffer, &got), kDosOk);
    // Each fixture file is 7 bytes long and the buffer holds 16, so a full read through the short
    // name gives exactly 7.
    EXPECT_EQ(got, 7u);
    finder.machine.Dos().Close(handle);
  }
  std::uint8_t attribute = 0;
  ASSERT_EQ(finder.machine.Dos().GetAttributes("A:\\SUB\\PLAIN", &attribute), kDosOk);
  // The host mode 0444 set before the run must come through as the DOS read-only attribute.
  EXPECT_EQ(attribute & kAttrReadOnly, kAttrReadOnly);
}

TEST(FinderRun, OverLongPathsAreCutNotOverrun) {
  TempTree tree;
  // Ten levels of twelve-character names take the path past 127 characters.
  std::string deep;
  // Each level adds 13 characters with its slash, and the loop makes twelve: "A:\" and 12 x 13
  // give 159 before LAST.C. The remainder by 10 keeps the extension at three characters for the
  // last two levels.
  for (int i = 0; i < 12; ++i) deep += "ABCDEFGH.D" + std::to_string(i % 10) + "X/";
  tree.File(deep + "LAST.C");
  tree.File("TOP.C");
  std::string longPattern(200, '*');
  // The patterns are too long as well, 202 and 304 characters, so the command line is tested along
  // with the walk. The run must still end with 0.
  Finder finder(OneDrive(tree), {"-O", longPattern + ".C", std::string(300, 'x') + "\\*.C"}, tree.Root());
  EXPECT_EQ(finder.Run(), 0);
  for (const std::string& path : PathLines(finder.machine.Lines())) EXPECT_LE(path.size(), 127u);
}

}  // namespace
}  // namespace venko::testing

namespace venko::testing {
namespace {

// A directory of the path search whose last character is a kanji with the trail byte 5Ch
// still gets its closing backslash: the byte is no separator.
TEST(FinderRun, PathDirectoryEndingInAKanjiWithTrailByte5CIsSearched) {
  TempTree tree;
  tree.File("表/A.TXT", 1);
  Finder finder(OneDrive(tree), {"-P", "*.TXT"}, tree.Root());
  // In Shift_JIS this kanji is the bytes 95h 5Ch, and 5Ch is also the backslash. Taking the last
  // byte for a separator would join the directory and the file name without one, and A.TXT would
  // not be found under it.
  finder.machine.SetEnv("PATH", "A:\\" + Sjis("表"));
  EXPECT_EQ(finder.Run(), 0);
  EXPECT_TRUE(Contains(finder.machine.Utf8Lines(), "A:\\表\\A.TXT"));
}

}  // namespace
}  // namespace venko::testing
