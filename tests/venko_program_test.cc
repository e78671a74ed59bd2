// End-to-end runs of the built finder as a process: plain output, exit statuses, fixture
// trees mapped as drives.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/custom_block.h"
#include "machine/charset.h"
#include "support/process.h"
#include "support/venko_run.h"
#include "support/temp_tree.h"

namespace venko::testing {
namespace {

const char* const kUsageLines[] = {
    "         *-*     Usage     *-*",
    "",
    " Venko [-option] [drive:] [path]filetype",
    "  -------------------------------------",
    "     全ドライブ\u3000           M",
    "     ＦＤＤリピート         R[N]",
    "     日  付           Dx/x/x[+|-...]",
    "     サイズ           Sxxxxx[+|-...]",
    "     時\u3000間           Tx:x:x[+|-...]",
    "     書庫内検索\u3000     L[filetype]",
    "     環境変数検索     P[環境変数名]",
    "     ファイルリスト   F[drive:path]",
    "     ファイル管理     K[drive:path]",
    "     連続実行         X[S|M|R][n]",
    "    - ･ - ･ - ･ - ･ - ･ - ･ - ･ - ･ -",
    "     検索ドライブ      drive:[...]",
    "     検索ファイル     [path]filetype",
    "    - ･ - ･ - ･ - ･ - ･ - ･ - ･ - ･ -",
    "     C|O,G,N,X[DEL|COPYku|Bfilename]",
    "                    ･",
    "           --ｵﾌﾟｼｮﾝ名,--?,--+",
    "  -----------------------------------",
};

// The lines of a run that name a found file ("A:\..." at the start).
std::vector<std::string> PathLines(const std::string& text) {
  std::vector<std::string> paths;
  for (const std::string& line : Lines(text)) {
    if (line.size() > 2 && line[1] == ':' && line[2] == '\\') paths.push_back(line);
  }
  return paths;
}

TEST(VenkoProgram, NoArgumentShowsBannerAndUsage) {
  TempTree tree;
  ProcessResult result = RunVenko(tree, {});
  EXPECT_EQ(result.status, 1);
  std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 3u + std::size(kUsageLines)) << result.out;
  EXPECT_EQ(lines[0], "======= Ｖｅｎｋｏ ･version 2.10･ =======");
  EXPECT_EQ(lines[2], "");
  for (std::size_t i = 0; i < std::size(kUsageLines); ++i) EXPECT_EQ(lines[3 + i], kUsageLines[i]) << i;
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
}

// In a Shift-JIS locale the output keeps the program's own bytes.
TEST(VenkoProgram, ShiftJisLocaleGetsTheUsageByteForByte) {
  TempTree tree;
  std::string locales = tree.Path("locales");
  std::filesystem::create_directories(locales);
  std::string make = "localedef -i ja_JP -f SHIFT_JIS " + locales + "/ja_JP.SJIS >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0 && !std::filesystem::exists(locales + "/ja_JP.SJIS")) {
    GTEST_SKIP() << "no Shift-JIS locale can be made here (package locales)";
  }
  ProcessOptions options;
  options.environment = {"LOCPATH=" + locales, "LC_ALL=ja_JP.SJIS", "VENKO_DRIVES=A=" + tree.Root()};
  options.workingFolder = tree.Root();
  ProcessResult result = RunProcess(VENKO_BINARY, options);
  EXPECT_EQ(result.status, 1);
  std::string expected = "======= \x82\x75\x82\x85\x82\x8e\x82\x8b\x82\x8f \xa5version 2.10\xa5 =======\n";
  std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 25u) << result.out;
  EXPECT_EQ(lines[0] + "\n", expected);
  for (std::size_t i = 0; i < std::size(kUsageLines); ++i) {
    std::string sjis;
    ASSERT_TRUE(Utf8ToSjis(kUsageLines[i], sjis));
    EXPECT_EQ(lines[3 + i], sjis) << i;
  }
}

TEST(VenkoProgram, HelpOptionsShowUsageAndEndWithStatusOne) {
  TempTree tree;
  for (const char* option : {"-?", "-H", "/h"}) {
    SCOPED_TRACE(option);
    ProcessResult result = RunVenko(tree, {option});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find(kUsageLines[0]), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(kUsageLines[21]), std::string::npos);
  }
}

TEST(VenkoProgram, NamesOnlyListsSelectedFilesInWalkOrder) {
  TempTree tree;
  tree.File("MAIN.C");
  tree.File("b.c");
  tree.File("README");
  tree.File("UTIL.H");
  tree.File("SRC/A.C");
  tree.File("SRC/Z.BAK");
  tree.File("SRC/DEEP/X.C");
  tree.File("BIN/TOOL.EXE");
  tree.File("SRC/BIN/OTHER.EXE");
  tree.File("SRC/BIN/NOTE.TXT");

  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> paths;
  } cases[] = {
      {{"-O", "*.C"}, {"A:\\B.C", "A:\\MAIN.C", "A:\\SRC\\A.C", "A:\\SRC\\DEEP\\X.C"}},
      {{"-O", "*.C", "*.H"}, {"A:\\B.C", "A:\\MAIN.C", "A:\\UTIL.H", "A:\\SRC\\A.C", "A:\\SRC\\DEEP\\X.C"}},
      {{"-O", "BIN\\*.EXE"}, {"A:\\BIN\\TOOL.EXE", "A:\\SRC\\BIN\\OTHER.EXE"}},
      {{"-O", "SRC\\*.*"}, {"A:\\SRC\\A.C", "A:\\SRC\\Z.BAK"}},
      {{"-O", "~*.C"},
       {"A:\\README", "A:\\UTIL.H", "A:\\BIN\\TOOL.EXE", "A:\\SRC\\Z.BAK", "A:\\SRC\\BIN\\NOTE.TXT",
        "A:\\SRC\\BIN\\OTHER.EXE"}},
      // The NOT pattern given last excludes what the pattern before it selects ...
      {{"-O", "SRC\\*.*", "~*.BAK"}, {"A:\\SRC\\A.C"}},
      // ... and excludes nothing that no earlier pattern selected.
      {{"-O", "~*.BAK", "SRC\\*.*"}, {"A:\\SRC\\A.C", "A:\\SRC\\Z.BAK"}},
      {{"-O", "a:", "*.exe"}, {"A:\\BIN\\TOOL.EXE", "A:\\SRC\\BIN\\OTHER.EXE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    ProcessResult result = RunVenko(tree, c.arguments);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(PathLines(result.out), c.paths) << result.out;
  }
}

TEST(VenkoProgram, FoundFileLineIsExact) {
  TempTree tree;
  tree.File("DOS/X.COM", 1234, UtcTime(1994, 3, 5, 14, 7, 30));
  ASSERT_EQ(chmod(tree.Path("DOS/X.COM").c_str(), 0444), 0);
  ProcessResult result = RunVenko(tree, {"X.COM"});
  EXPECT_EQ(result.status, 0);
  std::string expected = std::string("A:\\DOS\\X.COM") + std::string(53 - 12, ' ') + "94/ 3/ 5 14:07    1234 AR--";
  ASSERT_EQ(expected.size(), 80u);
  EXPECT_EQ(PathLines(result.out), std::vector<std::string>{expected}) << result.out;
}

TEST(VenkoProgram, RefusalsWriteTheirMessageAndEndWithStatusOne) {
  TempTree tree;
  tree.File("A.C");
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"-O"}, "filetype を指定して下さい."},
      {{"-K", "-F", "*.C"}, "[-K|-X] と [-F|-C] は併用できません."},
      {{"-XM", "~*.C"}, "[-XM|-XR] で NOT検索はできません."},
      {{"-PNOSUCHVAR", "*.C"}, "環境変数が見つかりません."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ProcessResult result = RunVenko(tree, c.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find(c.message), std::string::npos) << result.out;
    EXPECT_TRUE(PathLines(result.out).empty());
  }
}

TEST(VenkoProgram, UnknownOptionsAreIgnored) {
  TempTree tree;
  tree.File("A.C");
  ProcessResult result = RunVenko(tree, {"-Z", "/w", "-O", "*.C"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(PathLines(result.out), std::vector<std::string>{"A:\\A.C"});
}

TEST(VenkoProgram, MissingDriveRootIsNotReadyAndNoCrash) {
  TempTree tree;
  ProcessOptions options;
  options.arguments = {"-O", "*.*"};
  options.environment.push_back("VENKO_DRIVES=A=" + tree.Root() + "/gone");
  options.workingFolder = tree.Root();
  ProcessResult result = RunProcess(VENKO_BINARY, options);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("A drive not ready..."), std::string::npos) << result.out;
}

// Keys piped in end the wait for a floppy disk: their end counts as Q, a piped Q or ESC is
// taken as held, any other key is passed by. (Run under timeout: a wait that never ends
// fails the test rather than holding it.)
TEST(VenkoProgram, PipedKeysEndTheWaitForADisk) {
  TempTree tree;
  struct Case {
    const char* what;
    std::string input;
  } cases[] = {
      {"end of the input", ""},
      {"other keys, then the end", "x1 "},
      {"q", std::string("xq") + std::string(4096, 'x')},
      {"ESC", "\x1b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessOptions options;
    options.arguments = {"20", VENKO_BINARY, "-R", "a:", "b:", "*.*"};
    options.environment.push_back("VENKO_DRIVES=A=" + tree.Root() + ";B=fdd:" + tree.Path("missing"));
    options.workingFolder = tree.Root();
    options.input = c.input;
    ProcessResult result = RunProcess("/usr/bin/timeout", options);
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_NE(result.out.find("終了します."), std::string::npos) << result.out;  // the summary
  }
}

TEST(VenkoProgram, UnreadableFolderGivesAnEmptyPass) {
  TempTree tree;
  tree.File("locked/X.C");
  tree.File("open/Y.C");
  for (const char* folder : {"", "/open"}) ASSERT_EQ(chmod((tree.Root() + folder).c_str(), 0755), 0);
  ASSERT_EQ(chmod(tree.Path("open/Y.C").c_str(), 0644), 0);
  ASSERT_EQ(chmod(tree.Path("locked").c_str(), 0), 0);
  ProcessOptions options = OnDrive(tree, {"-O", "*.C"});
  options.userId = 65534;  // nobody: root would read the locked folder all the same
  std::string program = CopyOfFinder(tree);
  ProcessResult result = RunProcess(program, options);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(PathLines(result.out), std::vector<std::string>{"A:\\OPEN\\Y.C"}) << result.out;
}

// What cannot be read is passed by, never shown with made-up details, and named at the end.
TEST(VenkoProgram, UnreadableEntriesAndFoldersAreCountedAndNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  TempTree tree;
  tree.File("locked/X.TXT");
  tree.File("locked/deep/Y.TXT");
  tree.File("noexec/A.TXT");
  tree.File("noexec/B.TXT");
  tree.File("noexec/sub/C.TXT");
  tree.File("open/Y.TXT");
  std::string program = CopyOfFinder(tree);
  for (const char* folder : {"", "/open", "/locked/deep"}) ASSERT_EQ(chmod((tree.Root() + folder).c_str(), 0755), 0);
  ASSERT_EQ(chmod(tree.Path("open/Y.TXT").c_str(), 0644), 0);
  ASSERT_EQ(chmod(tree.Path("locked").c_str(), 0), 0);
  ASSERT_EQ(chmod(tree.Path("noexec").c_str(), 0644), 0);  // listed, but no entry may be looked at
  ProcessOptions options = OnDrive(tree, {"*.TXT"});
  options.userId = 65534;
  ProcessResult result = RunProcess(program, options);
  chmod(tree.Path("locked").c_str(), 0755);
  chmod(tree.Path("noexec").c_str(), 0755);
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<std::string> found = PathLines(result.out);
  ASSERT_EQ(found.size(), 1u) << result.out;
  EXPECT_EQ(found[0].substr(0, 12), "A:\\OPEN\\Y.TX");
  EXPECT_EQ(result.out.find(" 80/ 0/ 0 "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("      1 個のファイルが検索されました."), std::string::npos) << result.out;
  // NOEXEC's two files and its folder SUB, which cannot be opened without search permission;
  // LOCKED itself.
  EXPECT_EQ(result.err, "venko: could not read 2 entries and 2 folders; the first is A:\\LOCKED\n");
}

// A walk while files come and go below it: every line shows a file that was there with its
// own details, and the totals count exactly the lines shown.
TEST(VenkoProgram, WalkUnderConcurrentChangeInventsNothing) {
  TempTree tree;
  const int kFolders = 40;
  for (int f = 0; f < kFolders; ++f) {
    for (int i = 0; i < 25; ++i) tree.File("F" + std::to_string(f) + "/T" + std::to_string(i) + ".TXT", 1, UtcTime(2000, 1, 1));
  }
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    // Files created and removed a moment later, all over the tree.
    std::deque<std::string> live;
    for (long n = 0; !stop; ++n) {
      std::string folder = tree.Path("F" + std::to_string(n % kFolders));
      std::string path = folder + "/N" + std::to_string(n) + ".TXT";
      std::ofstream(folder + "/new.tmp") << "n";  // whole before it appears under its name
      rename((folder + "/new.tmp").c_str(), path.c_str());
      live.push_back(path);
      if (live.size() > 60) {
        unlink(live.front().c_str());
        live.pop_front();
      }
    }
  });
  int runs = 0;
  for (; runs < 15; ++runs) {
    ProcessResult result = RunVenko(tree, {"*.TXT"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::vector<std::string> found = PathLines(result.out);
    for (const std::string& line : found) {
      ASSERT_EQ(line.size(), 80u) << line;
      // A size of 1 byte and a date that is the file's: 2000-01-01 for the fixture, else today.
      EXPECT_EQ(line.substr(67), "       1 A---") << line;
      EXPECT_NE(line.substr(53, 9), "80/ 0/ 0 ") << line;
    }
    std::string total = std::to_string(found.size()) + " 個のファイルが検索されました.";
    EXPECT_NE(result.out.find(total), std::string::npos) << found.size() << "\n" << result.out.substr(result.out.size() - 300);
  }
  stop = true;
  churn.join();
}

TEST(VenkoProgram, BadDriveMapIsRefusedWithAMessage) {
  TempTree tree;
  ProcessOptions options;
  options.arguments = {"*.*"};
  options.environment.push_back("VENKO_DRIVES=A=floppy:/tmp");
  ProcessResult result = RunProcess(VENKO_BINARY, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("VENKO_DRIVES"), std::string::npos);
}

// Runs the shell line with $0 standing for venko and drive A for the tree; the status of
// venko itself is appended to standard error as "status N".
ProcessResult VenkoInShell(const TempTree& tree, const std::string& line) {
  ProcessOptions options;
  options.arguments = {"-c", line, VENKO_BINARY};
  options.environment.push_back("VENKO_DRIVES=A=" + tree.Root());
  options.workingFolder = tree.Root();
  return RunProcess("/bin/sh", options);
}

// Standard output that cannot be written is a failure with its reason; a reader that closed
// the pipe only stops the run.
TEST(VenkoProgram, FailedStandardOutputIsReportedAndClosedPipeIsQuiet) {
  TempTree small;
  small.File("A.TXT");
  TempTree large;
  for (int i = 0; i < 3000; ++i) large.File("F" + std::to_string(i / 100) + "/FILE" + std::to_string(i) + ".TXT");
  struct Case {
    const TempTree& tree;
    std::string redirection;
    std::string err;
  } cases[] = {
      {small, "> /dev/full", "venko: standard output: No space left on device\n"},
      {large, "> /dev/full", "venko: standard output: No space left on device\n"},
      {small, ">&-", "venko: standard output: Bad file descriptor\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.redirection);
    ProcessResult result = VenkoInShell(c.tree, "\"$0\" '*.*' " + c.redirection + "; echo status $? >&2");
    EXPECT_EQ(result.err, c.err + "status 1\n");
  }
  // The reader of a pipe may stop reading at any time: no message; the run stops as STOP
  // stops it (status 1), or ends (0) when the pipe closed only at its last write.
  ProcessResult piped = VenkoInShell(large, "{ \"$0\" '*.*'; echo status $? >&2; } | head -1");
  EXPECT_TRUE(piped.err == "status 1\n" || piped.err == "status 0\n") << piped.err;
  EXPECT_EQ(Lines(piped.out).size(), 1u);
}

// Runs the shell line in a mount namespace of its own with a 16 KiB tmpfs on `folder` ("$1";
// "$0" is venko), so that the mount ends with the run. Status 99: the machine allows no such
// mount (not root and no user namespaces).
ProcessResult RunOnSmallTmpfs(const TempTree& tree, const std::string& folder, const std::string& line,
                              const std::vector<std::string>& environment) {
  ProcessOptions options;
  std::string mount = "mount -t tmpfs -o size=16k venko-test \"$1\" 2>/dev/null || exit 99; ";
  options.arguments = {geteuid() == 0 ? "-m" : "-rm", "/bin/sh", "-c", mount + line, VENKO_BINARY, folder};
  for (const std::string& e : environment) options.environment.push_back(e);
  options.workingFolder = tree.Root();
  ProcessResult result = RunProcess("/usr/bin/unshare", options);
  // unshare itself refused (no permission): no mount either.
  if (result.status == 1 && result.out.empty() && result.err.find("unshare") != std::string::npos) result.status = 99;
  return result;
}

// A list file that the disk cannot hold is never reported as saved, and the previous list is
// left byte for byte, with nothing of the new one beside it.
TEST(VenkoProgram, ListFileOnAFullDiskIsReportedIncomplete) {
  TempTree tree;
  for (int i = 0; i < 2000; ++i) tree.File("F" + std::to_string(i / 100) + "/FILE" + std::to_string(i) + ".TXT");
  tree.Folder("small");
  const std::string line =
      "printf 'A:\\OLD.TXT\\r\\n' > \"$1/Venko.dat\"; \"$0\" -O -Fb: '*.TXT'; s=$?; "
      "echo '=== left:'; ls -A \"$1\"; od -An -c \"$1/Venko.dat\"; exit $s";
  ProcessResult result =
      RunOnSmallTmpfs(tree, tree.Path("small"), line, {"VENKO_DRIVES=A=" + tree.Root() + ";B=" + tree.Path("small")});
  if (result.status == 99 || result.status == 127) GTEST_SKIP() << "no tmpfs can be mounted here: " << result.err;
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(PathLines(result.out).size(), 2000u);
  EXPECT_NE(result.out.find("検索ファイルを B:Venko.dat に保存できませんでした."), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("に保存しました."), std::string::npos) << result.out;
  std::size_t left = result.out.find("=== left:\n");
  ASSERT_NE(left, std::string::npos) << result.out;
  EXPECT_EQ(result.out.substr(left), "=== left:\nVenko.dat\n   A   :   \\   O   L   D   .   T   X   T  \\r  \\n\n");
}

// 600 folders of 5 files each, in 30 groups, and one file with a Japanese name.
void MakeManyFolders(TempTree& tree) {
  for (int d = 0; d < 600; ++d) {
    for (int f = 0; f < 5; ++f) tree.File("D" + std::to_string(d / 20) + "/S" + std::to_string(d) + "/F" + std::to_string(f) + ".TXT");
  }
  tree.File("日本語.TXT");
}

// Under a low descriptor limit every folder is still visited and the texts still convert.
TEST(VenkoProgram, LowDescriptorLimitsStillVisitEveryFolder) {
  TempTree tree;
  MakeManyFolders(tree);
  for (const char* limit : {"8", "9", "16", "64"}) {
    SCOPED_TRACE(limit);
    ProcessResult result = VenkoInShell(tree, std::string("ulimit -n ") + limit + " && exec \"$0\" '*.TXT'");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(PathLines(result.out).size(), 3001u);
    EXPECT_NE(result.out.find("A:\\日本語.TXT"), std::string::npos);
    EXPECT_NE(result.out.find("3001 個のファイルが検索されました."), std::string::npos);
  }
}

// Where the system starts no thread (a process limit), the walk reads alone, and where it
// starts a few, the walk goes on with those: the output is the same either way. The limit
// holds only for a user other than root.
TEST(VenkoProgram, ALimitOnThreadsChangesNothingButTheSpeed) {
  TempTree tree;
  MakeManyFolders(tree);
  tree.File("BIG/" + std::string("F.TXT"));
  const std::string finder = CopyOfFinder(tree);
  ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
  auto run = [&](const std::string& limit) {
    ProcessOptions options;
    options.arguments = {"-c", limit + "exec \"$0\" '*.TXT'", finder};
    options.environment.push_back("VENKO_DRIVES=A=" + tree.Root());
    options.environment.push_back("VENKO_THREADS=4");
    // The leak check of a sanitized build starts a process of its own at the end.
    options.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    options.workingFolder = tree.Root();
    options.userId = 65534;
    return RunProcess("/bin/bash", options);
  };
  const ProcessResult free = run("");
  ASSERT_EQ(free.status, 0) << free.err;
  ASSERT_EQ(PathLines(free.out).size(), 3002u);
  // The shell itself is one process of the user: a limit of 1 leaves the finder no thread, one
  // of 3 a thread or two.
  for (const char* limit : {"1", "3"}) {
    SCOPED_TRACE(limit);
    const ProcessResult limited = run(std::string("ulimit -u ") + limit + " && ");
    EXPECT_EQ(limited.status, 0);
    EXPECT_EQ(limited.err, "");
    EXPECT_TRUE(limited.out == free.out) << limited.out.substr(0, 2000);
  }
}

// Below what a walk needs, the folders that could not be opened are named.
TEST(VenkoProgram, FoldersThatFindNoDescriptorAreNamed) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' own checks need descriptors of their own (UBSan tests memory through a
  // pipe): under four they misfire on their own.
  GTEST_SKIP() << "the starved limit is not for a sanitizer build";
#endif
  TempTree tree;
  MakeManyFolders(tree);
  // Standard input, output, error and the drive's folder take all four: no sub-folder opens.
  ProcessResult starved = VenkoInShell(tree, "ulimit -n 4 && exec \"$0\" -C '*.TXT'");
  EXPECT_EQ(starved.status, 0);
  EXPECT_EQ(starved.err, "venko: could not read 30 folders; the first is A:\\D0\n");
  EXPECT_NE(starved.out.find("1 個のファイルが検索されました."), std::string::npos) << starved.out;
}

// Outside text in a message is quoted with its control bytes made visible, and cut.
TEST(VenkoProgram, DriveMapErrorsShowOutsideTextHarmlessly) {
  struct Case {
    std::string map;
    std::string shown;
  } cases[] = {
      {"A=\x1b[2J\x1b[31mred\x1b]2\x07", "^[[2J^[[31mred^[]2^G"},
      {"A=x" + std::string(100 * 1024, 'y'), "A=x" + std::string(61, 'y') + "..."},
      {"A=\x9b" "31m:/tmp", "\\x9B31m"},
  };
  for (const Case& c : cases) {
    ProcessOptions options;
    options.arguments = {"*.*"};
    options.environment.push_back("VENKO_DRIVES=" + c.map);
    ProcessResult result = RunProcess(VENKO_BINARY, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.shown), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find_first_of("\x1b\x07\x9b"), std::string::npos) << result.err;
    EXPECT_LT(result.err.size(), 300u);
  }
}

// A working folder that was removed leaves no drive A: the run ends before any search.
TEST(VenkoProgram, LostWorkingFolderEndsTheRunBeforeAnySearch) {
  TempTree tree;
  tree.File("etc/PASSWD");
  tree.Folder("gone");
  ProcessOptions options;
  options.arguments = {"-c", "cd gone && rmdir ../gone && exec \"$0\" -O PASSWD", VENKO_BINARY};
  options.workingFolder = tree.Root();
  ProcessResult result = RunProcess("/bin/sh", options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "venko: working folder: No such file or directory\n");
  EXPECT_EQ(result.out, "");
  // With the drives named, the lost folder only leaves the first drive current, at its root.
  tree.Folder("gone");
  options.environment.push_back("VENKO_DRIVES=A=" + tree.Path("etc"));
  ProcessResult mapped = RunProcess("/bin/sh", options);
  EXPECT_EQ(mapped.status, 0) << mapped.err;
  EXPECT_EQ(PathLines(mapped.out), std::vector<std::string>{"A:\\PASSWD"}) << mapped.out;
}

// The customizer finds the block by its signature in the second half of the file.
TEST(VenkoProgram, CustomizationBlockLiesOnceInTheSecondHalf) {
  std::ifstream in(VENKO_BINARY, std::ios::binary);
  std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(file.size(), 1000u);
  std::optional<std::size_t> at = LocateBlock(file);
  ASSERT_TRUE(at.has_value());
  EXPECT_GE(*at, file.size() / 2);
  ASSERT_LE(*at + kBlockSize, file.size());
  CustomBlock block;
  std::memcpy(&block, file.data() + *at, kBlockSize);
  CustomBlock defaults = MakeDefaultBlock();
  EXPECT_EQ(std::memcmp(&block, &defaults, kBlockSize), 0);
  // No other copy of the signature anywhere in the file.
  std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size());
  EXPECT_EQ(bytes.find(std::string_view(kBlockSignature, kBlockSignatureSize)), *at);
}

}  // namespace
}  // namespace venko::testing
