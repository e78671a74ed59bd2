// End-to-end runs of the built finder on drives of Linux size: counts and byte totals past
// 16 and 32 bits, sizes past 4 GiB, plain output of one line per record, option P with a
// Linux PATH, and output unchanged wherever the figures fit the screen's fields.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/venko_run.h"
#include "support/temp_tree.h"

namespace venko::testing {
namespace {

// A file of `size` bytes that takes no room on the disk.
void SparseFile(const TempTree& tree, const std::string& relative, std::uint64_t size, std::time_t mtime) {
  TempTree& t = const_cast<TempTree&>(tree);
  t.File(relative, 0, mtime);
  ASSERT_EQ(truncate(tree.Path(relative).c_str(), static_cast<off_t>(size)), 0);
  struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, tree.Path(relative).c_str(), times, 0), 0);
}

// A tree whose every figure fits the fields of the screen: paths of up to 53 characters, sizes
// of up to 8 digits, a handful of files.
void FittingTree(TempTree& tree) {
  tree.File("README.TXT", 1234, UtcTime(1994, 3, 5, 14, 7, 30));
  tree.File("some_long_file_name.c", 10, UtcTime(2001, 12, 31, 23, 59, 58));
  tree.File(".profile", 3, UtcTime(1985, 1, 1));
  SparseFile(tree, "DOS/X.COM", 99999999, UtcTime(2024, 6, 30, 0, 1));
  tree.File("DOS/EMPTY.DAT", 0, UtcTime(1999, 9, 9, 9, 9));
  ASSERT_EQ(chmod(tree.Path("DOS/EMPTY.DAT").c_str(), 0444), 0);
  tree.Folder("NOTHING");
  tree.File("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/F.TXT", 77, UtcTime(2010, 10, 10, 10, 10));
}

TEST(VenkoLinuxDrives, OutputOfFiguresThatFitIsUnchangedByteForByte) {
  TempTree tree;
  FittingTree(tree);
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
  } cases[] = {
      {{"*.*"},
       "======= Ｖｅｎｋｏ ･version 2.10･ =======\n"
       "        PC-98 ファイル検索 Linux 版\n"
       "\n"
       ">>>Drive>>>ABCDEFGHIJKLMNOP\n"
       "\n"
       " A ドライブの検索を始めます.\n"
       ">>>Search>>>filetype ... *.*\n"
       "\n"
       "A:\\PROFIL~1                                          85/ 1/ 1 00:00       3 A-H-\n"
       "A:\\README.TXT                                        94/ 3/ 5 14:07    1234 A---\n"
       "A:\\SOME_L~1.C                                        01/12/31 23:59      10 A---\n"
       "A:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\F.TXT10/10/10 10:10      77 A---\n"
       "A:\\DOS\\EMPTY.DAT                                     99/ 9/ 9 09:09       0 AR--\n"
       "A:\\DOS\\X.COM                                         24/ 6/30 00:0199999999 A---\n"
       "                  --------------     6 files. --------------\n"
       "\n"
       "                          6 個のファイルが検索されました.\n"
       "                  100001323 バイトを使用しています.\n"},
      {{"-O", "*.*"},
       "======= Ｖｅｎｋｏ ･version 2.10･ =======\n"
       "        PC-98 ファイル検索 Linux 版\n"
       "\n"
       ">>>Drive>>>ABCDEFGHIJKLMNOP\n"
       "\n"
       " A ドライブの検索を始めます.\n"
       ">>>Search>>>filetype ... *.*\n"
       "\n"
       "A:\\PROFIL~1\n"
       "A:\\README.TXT\n"
       "A:\\SOME_L~1.C\n"
       "A:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\F.TXT\n"
       "A:\\DOS\\EMPTY.DAT\n"
       "A:\\DOS\\X.COM\n"
       "                  --------------     6 files. --------------\n"
       "\n"
       "                          6 個のファイルが検索されました.\n"
       "                  100001323 バイトを使用しています.\n"},
      {{"-C", "*.*"},
       "======= Ｖｅｎｋｏ ･version 2.10･ =======\n"
       "        PC-98 ファイル検索 Linux 版\n"
       "\n"
       ">>>Drive>>>ABCDEFGHIJKLMNOP\n"
       "\n"
       " A ドライブの検索を始めます.\n"
       ">>>Search>>>filetype ... *.*\n"
       "\n"
       "                  --------------     6 files. --------------\n"
       "\n"
       "                          6 個のファイルが検索されました.\n"
       "                  100001323 バイトを使用しています.\n"},
      {{"-S1000+", "*.TXT", "*.COM"},
       "======= Ｖｅｎｋｏ ･version 2.10･ =======\n"
       "        PC-98 ファイル検索 Linux 版\n"
       "\n"
       ">>>Drive>>>ABCDEFGHIJKLMNOP\n"
       "    Size : 1000～ bytes\n"
       "\n"
       " A ドライブの検索を始めます.\n"
       ">>>Search>>>filetype ... *.TXT *.COM\n"
       "\n"
       "A:\\README.TXT                                        94/ 3/ 5 14:07    1234 A---\n"
       "A:\\DOS\\X.COM                                         24/ 6/30 00:0199999999 A---\n"
       "                  --------------     2 files. --------------\n"
       "\n"
       "                          2 個のファイルが検索されました.\n"
       "                  100001233 バイトを使用しています.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    ProcessResult result = RunVenko(tree, c.arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
  }
}

// Empty files, made quickly: many of them.
void EmptyFiles(const std::string& folder, int count, const char* prefix) {
  ASSERT_TRUE(mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/%s%05d.DAT", prefix, i);
    int fd = creat((folder + name).c_str(), 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
}

std::string Between(const std::string& text, const std::string& before, const std::string& after) {
  std::size_t at = text.find(before);
  if (at == std::string::npos) return {};
  at += before.size();
  std::size_t end = text.find(after, at);
  return end == std::string::npos ? std::string() : text.substr(at, end - at);
}

// Counts past 16 bits and a byte total past 32: a drive of 70,000 files (40,000 of them in
// one folder, 1,000 of them of five million bytes) and the folder of 40,000 as a drive.
TEST(VenkoLinuxDrives, CountsAndByteTotalsNeverWrap) {
  TempTree tree;
  EmptyFiles(tree.Path("BIG"), 40000, "B");
  for (int folder = 0; folder < 30; ++folder) {
    const std::string path = tree.Path("F" + std::to_string(folder));
    EmptyFiles(path, 1000, "S");
    if (folder < 5) {
      for (int i = 0; i < 200; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/S%05d.DAT", i);
        ASSERT_EQ(truncate((path + name).c_str(), 5000000), 0);
      }
    }
  }
  ProcessResult whole = RunVenko(tree, {"-C", "*.*"});
  EXPECT_EQ(whole.status, 0);
  EXPECT_NE(whole.out.find("  70000 files. "), std::string::npos) << whole.out;
  EXPECT_NE(whole.out.find("\n" + std::string(12 + 10, ' ') + "70000 個のファイルが検索されました.\n"), std::string::npos)
      << whole.out;
  EXPECT_NE(whole.out.find("\n" + std::string(12 + 5, ' ') + "5000000000 バイトを使用しています.\n"),
            std::string::npos)
      << whole.out;

  ProcessOptions options;
  options.arguments = {"-C", "*.*"};
  options.environment.push_back("VENKO_DRIVES=A=" + tree.Path("BIG"));
  options.workingFolder = tree.Root();
  ProcessResult folder = RunProcess(VENKO_BINARY, options);
  EXPECT_EQ(folder.status, 0);
  EXPECT_EQ(Between(folder.out, "--------------  ", " files."), "40000") << folder.out;
  EXPECT_NE(folder.out.find("\n" + std::string(12 + 10, ' ') + "40000 個"), std::string::npos) << folder.out;
}

// A DOS path of exactly `columns` characters ("A:\" included) to a file of the fixture.
std::string PathOfColumns(int columns) {
  int left = columns - 3;
  std::string path;
  for (int d = 0; left > 12; ++d, left -= 9) {
    char folder[32];
    std::snprintf(folder, sizeof folder, "N%03dD%03d/", columns % 1000, d % 1000);
    path += folder;
  }
  return path + std::string(static_cast<std::size_t>(left - 4), 'F') + ".TXT";
}

std::string DosOf(const std::string& relative) {
  std::string dos = "A:\\" + relative;
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  return dos;
}

// The found-file line as the screen has it, padded to 53 columns, with a size of any width (one
// wider than 8 digits after a blank of its own).
std::string FoundLine(const std::string& dosPath, const std::string& size) {
  std::string line = dosPath;
  if (line.size() < 53) line.append(53 - line.size(), ' ');
  return line + "94/ 3/ 5 14:07" + (size.size() < 8 ? std::string(8 - size.size(), ' ') : size.size() > 8 ? " " : "") +
         size + " A---";
}

// Plain output is read as lines: one per found file, each beginning with its drive letter,
// whatever the width of its path or size; -O gives the paths alone, one per line.
TEST(VenkoLinuxDrives, PlainOutputHasOneLinePerRecord) {
  TempTree tree;
  const std::time_t stamp = UtcTime(1994, 3, 5, 14, 7, 30);
  const std::uint64_t big = 5ull << 30;  // 5 GiB, sparse
  SparseFile(tree, "BIG.DAT", big, stamp);
  std::vector<std::string> paths = {"A:\\BIG.DAT"};
  std::vector<std::string> lines = {FoundLine("A:\\BIG.DAT", "5368709120")};
  for (int columns : {40, 53, 54, 80, 120}) {
    const std::string relative = PathOfColumns(columns);
    ASSERT_EQ(DosOf(relative).size(), static_cast<std::size_t>(columns)) << relative;
    const bool wide = columns == 53 || columns == 120;
    SparseFile(tree, relative, wide ? big : 12345678, stamp);
    paths.push_back(DosOf(relative));
    lines.push_back(FoundLine(DosOf(relative), wide ? "5368709120" : "12345678"));
  }

  ProcessResult found = RunVenko(tree, {"*.*"});
  EXPECT_EQ(found.status, 0);
  std::vector<std::string> fileLines;
  for (const std::string& line : Lines(found.out)) {
    if (line.rfind("A:", 0) == 0) fileLines.push_back(line);
  }
  EXPECT_EQ(fileLines, lines) << found.out;
  // Every line is a whole line of the output: the one after the last file is the count.
  EXPECT_NE(found.out.find(lines.back() + "\n                  --------------     6 files."), std::string::npos)
      << found.out;
  EXPECT_NE(found.out.find(std::to_string(3 * big + 3 * 12345678ull) + " バイト"), std::string::npos) << found.out;

  ProcessResult names = RunVenko(tree, {"-O", "*.*"});
  EXPECT_EQ(names.status, 0);
  std::vector<std::string> nameLines;
  bool inFiles = false;
  for (const std::string& line : Lines(names.out)) {
    if (line.rfind("A:\\", 0) == 0) inFiles = true;
    if (inFiles && line.rfind("     ", 0) == 0) break;
    if (inFiles) nameLines.push_back(line);
  }
  EXPECT_EQ(nameLines, paths) << names.out;

  // The size filter compares true sizes.
  ProcessResult filtered = RunVenko(tree, {"-O", "-S4000m+", "*.*"});
  std::vector<std::string> selected;
  for (const std::string& line : Lines(filtered.out)) {
    if (line.rfind("A:\\", 0) == 0) selected.push_back(line);
  }
  EXPECT_EQ(selected, (std::vector<std::string>{paths[0], paths[2], paths[5]})) << filtered.out;
  ProcessResult small = RunVenko(tree, {"-O", "-S-20m", "*.*"});
  selected.clear();
  for (const std::string& line : Lines(small.out)) {
    if (line.rfind("A:\\", 0) == 0) selected.push_back(line);
  }
  EXPECT_EQ(selected, (std::vector<std::string>{paths[1], paths[3], paths[4]})) << small.out;
}

// Option P with a Linux PATH: each absolute host folder inside a drive's folder is searched as
// that drive's DOS folder, under its 8.3 names; a folder no drive holds is passed by.
TEST(VenkoLinuxDrives, LinuxPathIsSearchedAsDosFolders) {
  TempTree tree;
  tree.File("usr/local/bin/TOOL.EXE");
  tree.File("usr/bin/CC.EXE");
  tree.File("usr/bin/README");
  tree.File("opt/long_folder_name/RUN.EXE");
  ASSERT_EQ(symlink("usr/bin", tree.Path("bin").c_str()), 0);
  // The variable keeps 127 characters: two runs, so that every folder fits.
  struct Case {
    std::string path;
    std::vector<std::string> searched;
    std::vector<std::string> found;
  } cases[] = {
      {tree.Path("usr/local/bin") + ":/no:" + tree.Path("usr/bin"),
       {"A:\\USR\\LOCAL\\BIN\\", "A:\\USR\\BIN\\"},
       {"A:\\USR\\LOCAL\\BIN\\TOOL.EXE", "A:\\USR\\BIN\\CC.EXE"}},
      // The link bin leads to usr/bin, which is searched as its DOS folder.
      {tree.Path("opt/long_folder_name") + ":" + tree.Path("bin"),
       {"A:\\OPT\\LONG_F~1\\", "A:\\USR\\BIN\\"},
       {"A:\\OPT\\LONG_F~1\\RUN.EXE", "A:\\USR\\BIN\\CC.EXE"}},
      // Relative and empty elements, a leading or trailing ":", are passed by as folders no
      // drive holds (even "bin", which names a folder of the working folder); every absolute
      // element after them is searched.
      {".::" + tree.Path("usr/local/bin"), {"A:\\USR\\LOCAL\\BIN\\"}, {"A:\\USR\\LOCAL\\BIN\\TOOL.EXE"}},
      {":" + tree.Path("usr/bin") + ":", {"A:\\USR\\BIN\\"}, {"A:\\USR\\BIN\\CC.EXE"}},
      {"bin:~/bin:" + tree.Path("usr/local/bin") + "::.", {"A:\\USR\\LOCAL\\BIN\\"}, {"A:\\USR\\LOCAL\\BIN\\TOOL.EXE"}},
      {tree.Path("usr/bin") + "::" + tree.Path("usr/local/bin"), {"A:\\USR\\BIN\\", "A:\\USR\\LOCAL\\BIN\\"},
       {"A:\\USR\\BIN\\CC.EXE", "A:\\USR\\LOCAL\\BIN\\TOOL.EXE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ProcessOptions options;
    options.arguments = {"-P", "*.EXE"};
    options.environment.push_back("VENKO_DRIVES=A=" + tree.Root());
    options.environment.push_back("PATH=" + c.path);
    options.workingFolder = tree.Root();
    ProcessResult result = RunProcess(VENKO_BINARY, options);
    EXPECT_EQ(result.status, 0) << result.out;
    std::vector<std::string> searched, found;
    for (const std::string& line : Lines(result.out)) {
      const std::size_t heading = line.find(" の検索を始めます.");
      if (heading != std::string::npos) searched.push_back(line.substr(1, heading - 1));
      if (line.rfind("A:\\", 0) == 0) found.push_back(line.substr(0, line.find(' ')));
    }
    EXPECT_EQ(searched, c.searched) << result.out;
    EXPECT_EQ(found, c.found) << result.out;
  }
}

// A folder of PATH whose DOS path would pass 127 characters cannot be searched: it is passed
// by and named on standard error, the status unchanged, and the folders after it are searched.
TEST(VenkoLinuxDrives, LinuxPathFolderTooDeepIsNamed) {
  TempTree tree;
  std::string deep;
  for (int i = 0; i < 14; ++i) deep += "FOLDER" + std::to_string(10 + i) + "/";
  tree.File(deep + "DEEP.EXE");
  tree.File("BIN/TOOL.EXE");
  // The variable holds 127 characters: a link leads to the deep folder.
  ASSERT_EQ(symlink(deep.c_str(), tree.Path("L").c_str()), 0);
  ProcessOptions options;
  options.arguments = {"-O", "-P", "*.EXE"};
  options.environment.push_back("VENKO_DRIVES=A=" + tree.Root());
  options.environment.push_back("PATH=" + tree.Path("L") + ":" + tree.Path("BIN"));
  options.workingFolder = tree.Root();
  ProcessResult result = RunProcess(VENKO_BINARY, options);
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("A:\\BIN\\TOOL.EXE"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("DEEP.EXE"), std::string::npos) << result.out;
  std::string dos = "A:";
  for (int i = 0; i < 14; ++i) dos += "\\FOLDER" + std::to_string(10 + i);
  EXPECT_EQ(result.err, "venko: could not reach 1 folder: the DOS path is longer than 127 characters; the first is " + dos + "\n");
}

}  // namespace
}  // namespace venko::testing
