// The per-file menu of the built finder with keys piped into it, the editor and the pager
// started through the host command processor, and the directory a run ends in.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/temp_tree.h"
#include "support/venko_run.h"

namespace venko::testing {
namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class MenuProgram : public ::testing::Test {
 protected:
  MenuProgram() {
    tree.Folder("bin");
    record = tree.Path("record.txt");
    // A stand-in editor: its arguments, one a line, and its directory.
    std::ofstream(tree.Path("bin/ed")) << "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> \"" +
                                              record + "\"\n";
    chmod(tree.Path("bin/ed").c_str(), 0755);
    tree.Folder("work");
  }
  ProcessResult Run(const std::vector<std::string>& arguments, const std::string& keys,
                    std::vector<std::string> extraEnvironment = {}) {
    return RunWith(arguments, keys, {"EDITOR=ed", "PAGER=ed"}, std::move(extraEnvironment));
  }
  // The same with the editor and pager variables as given (none: the block's vz and miel).
  ProcessResult RunWith(const std::vector<std::string>& arguments, const std::string& keys,
                        std::vector<std::string> tools, std::vector<std::string> extraEnvironment = {}) {
    ProcessOptions options;
    options.arguments = arguments;
    options.input = keys;
    options.workingFolder = tree.Path("work");
    options.environment = {"LC_ALL=C.UTF-8", "TZ=UTC", "PATH=" + tree.Path("bin") + ":/usr/bin:/bin"};
    for (std::string& variable : tools) options.environment.push_back(std::move(variable));
    for (std::string& variable : extraEnvironment) options.environment.push_back(std::move(variable));
    return RunProcess(VENKO_BINARY, options);
  }
  std::string Work(const std::string& relative) { return tree.Path("work/" + relative); }

  TempTree tree;
  std::string record;
};

TEST_F(MenuProgram, PipedKeysDeleteAndQuit) {
  tree.File("work/A.TXT", 10);
  tree.File("work/B.TXT", 10);
  ProcessResult r = Run({"-K", "A.TXT"}, "dy");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(Exists(Work("A.TXT")));
  EXPECT_TRUE(Exists(Work("B.TXT")));
  EXPECT_NE(r.out.find(" >del A:\\A.TXT"), std::string::npos) << r.out;

  r = Run({"-K", "*.TXT"}, "q");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("A:\\B.TXT"), std::string::npos) << r.out;  // shown before the Q was read
  EXPECT_NE(r.out.find("終了します."), std::string::npos);
  EXPECT_TRUE(Exists(Work("B.TXT")));
}

TEST_F(MenuProgram, EndOfTheInputEndsTheRunInOrder) {
  tree.File("work/A.TXT", 10);
  tree.File("work/B.TXT", 10);
  ProcessResult r = Run({"-K", "*.TXT"}, "n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("終了します."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2 個のファイルが検索されました."), std::string::npos) << r.out;
  // SHIFT with a scripted key is let go: continuous delete asks for its first file, the
  // input ends there, nothing is deleted.
  r = Run({"-K", "*.TXT"}, "D");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Exists(Work("A.TXT")));
  EXPECT_TRUE(Exists(Work("B.TXT")));
}

// As an ordinary user: a delete that the folder refuses leaves the file's mode as it was, and
// a copy is never readable by more users than its source.
TEST_F(MenuProgram, NeitherAFailedDeleteNorACopyWidensAccess) {
  tree.Write("work/A.TXT", "private");
  tree.Write("work/ro/RO.TXT", "kept");
  std::string program = CopyOfFinder(tree);
  ASSERT_EQ(chmod(tree.Path("work/A.TXT").c_str(), 0600), 0);
  ASSERT_EQ(chmod(tree.Path("work/ro/RO.TXT").c_str(), 0444), 0);
  ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
  if (geteuid() == 0) {
    // Root removes and reads anything: the run is made as nobody, who owns the files.
    for (const char* path : {"work", "work/A.TXT", "work/ro", "work/ro/RO.TXT"}) {
      ASSERT_EQ(chown(tree.Path(path).c_str(), 65534, 65534), 0);
    }
  }
  ASSERT_EQ(chmod(tree.Path("work/ro").c_str(), 0555), 0);
  mode_t before = umask(022);
  ProcessOptions options;
  options.workingFolder = tree.Path("work");
  options.userId = 65534;
  options.arguments = {"-K", "RO.TXT"};
  options.input = "dyq";
  ProcessResult deleted = RunProcess(program, options);
  options.arguments = {"-K", "A.TXT"};
  options.input = "cOUT\rq";
  ProcessResult copied = RunProcess(program, options);
  umask(before);
  chmod(tree.Path("work/ro").c_str(), 0755);
  struct stat st;
  ASSERT_EQ(stat(tree.Path("work/ro/RO.TXT").c_str(), &st), 0) << deleted.out;
  EXPECT_EQ(st.st_mode & 07777, 0444u) << deleted.out;
  EXPECT_EQ(deleted.out.find(" >del "), std::string::npos) << deleted.out;
  ASSERT_EQ(stat(tree.Path("work/OUT/A.TXT").c_str(), &st), 0) << copied.out;
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(tree.Read("work/OUT/A.TXT"), "private");
}

// A folder path below the working folder whose file A.TXT has a DOS path of `length`
// characters ("A:\\" + folders + "\\A.TXT").
std::string FolderForPathOf(std::size_t length) {
  std::string folder;
  std::size_t rest = length - 3 - 6;
  while (rest > 0) {
    std::size_t part = std::min<std::size_t>(8, rest - 1);
    if (!folder.empty()) folder += "/";
    folder += std::string(part, 'D');
    rest -= part + 1;
  }
  return folder;
}

// From the search on, what a run writes as plain lines.
std::string FromSearch(const std::string& out) {
  std::size_t at = out.find(">>>Search>>>");
  return at == std::string::npos ? std::string() : out.substr(at);
}

// The menu's prompt rows are the screen's: under -K the plain output holds one line per
// record, exactly as the same search without it, whatever the paths' widths and the sizes.
TEST_F(MenuProgram, PlainOutputHoldsTheRecordsAsWithoutTheMenu) {
  for (std::size_t length : {40, 53, 64, 80, 81, 100}) {
    SCOPED_TRACE(length);
    const std::string folder = "work/L" + std::to_string(length);
    tree.Folder(folder);
    tree.File(folder + "/" + FolderForPathOf(length) + "/A.TXT", 1);
    tree.File(folder + "/" + FolderForPathOf(length) + "/B.TXT", 1);
    ProcessOptions options;
    options.workingFolder = tree.Path(folder);
    options.arguments = {"*.TXT"};
    ProcessResult plain = RunProcess(VENKO_BINARY, options);
    options.arguments = {"-K", "*.TXT"};
    options.input = "nnnn";
    ProcessResult menu = RunProcess(VENKO_BINARY, options);
    EXPECT_EQ(menu.status, 0) << menu.out;
    EXPECT_EQ(FromSearch(menu.out), FromSearch(plain.out));
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = menu.out.find("\nA:\\", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 2u) << menu.out;
  }
  // A size of ten digits keeps the whole attribute field, and the count line its blanks.
  tree.Folder("work/big");
  tree.File("work/big/BIG.DAT", 0);
  ASSERT_EQ(truncate(tree.Path("work/big/BIG.DAT").c_str(), 1234567890), 0);
  tree.File("work/big/SMALL.DAT", 2);
  ProcessOptions options;
  options.workingFolder = tree.Path("work/big");
  options.arguments = {"*.DAT"};
  ProcessResult plain = RunProcess(VENKO_BINARY, options);
  options.arguments = {"-K", "*.DAT"};
  options.input = "nnnn";
  ProcessResult menu = RunProcess(VENKO_BINARY, options);
  EXPECT_EQ(FromSearch(menu.out), FromSearch(plain.out));
  EXPECT_NE(menu.out.find(" 1234567890 A---\n"), std::string::npos) << menu.out;
}

// Every row of the start is written once, also when the screen is saved and put back around
// the waits of continuous execution; a child's output comes after the lines shown before it.
TEST_F(MenuProgram, PlainOutputKeepsTheOrderOfWhatHappened) {
  tree.File("work/A.TXT", 1);
  tree.File("work/B.TXT", 1);
  ProcessResult r = Run({"-XM2", "A.TXT", "B.TXT"}, "nnnnnnnn");
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char* row : {"version 2.10", ">>>Drive>>>", "連続コマンド実行機能"}) {
    EXPECT_NE(r.out.find(row), std::string::npos) << row;
    EXPECT_EQ(r.out.find(row), r.out.rfind(row)) << row << "\n" << r.out;
  }
  r = Run({"-X[echo $f #k]", "*.TXT"}, "");
  EXPECT_EQ(r.status, 0) << r.out;
  // In order: the banner, each found file, then what echo wrote for it (the name, or its
  // Linux path).
  std::vector<std::string> order;
  for (const std::string& line : Lines(r.out)) {
    if (line.find("version 2.10") != std::string::npos) order.push_back("banner");
    if (line.rfind("A:\\", 0) == 0) order.push_back(line.substr(3, 5));
    if (line.rfind("A:\\", 0) != 0 && line.rfind(" Venko > ", 0) != 0 && line.size() >= 5 &&
        (line.substr(line.size() - 5) == "A.TXT" || line.substr(line.size() - 5) == "B.TXT")) {
      order.push_back("echo " + line.substr(line.size() - 5));
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"banner", "A.TXT", "echo A.TXT", "B.TXT", "echo B.TXT"})) << r.out;
}

// The delete of a read-only file changes no mode on its way, whether the removal succeeds
// or the folder refuses it: not even a link swapped in for the file at any moment could
// have its target's mode changed. Seen from the system calls.
TEST_F(MenuProgram, TheDeleteMakesNoCallThatChangesAMode) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  tree.Write("work/RO.TXT", "r");
  ASSERT_EQ(chmod(tree.Path("work/RO.TXT").c_str(), 0444), 0);
  tree.Write("work/ro/RO.TXT", "kept");
  ASSERT_EQ(chmod(tree.Path("work/ro/RO.TXT").c_str(), 0444), 0);
  tree.Folder("logs");
  std::string program = CopyOfFinder(tree);
  ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
  if (geteuid() == 0) {
    for (const char* path : {"work", "work/RO.TXT", "work/ro", "work/ro/RO.TXT", "logs"}) {
      ASSERT_EQ(chown(tree.Path(path).c_str(), 65534, 65534), 0);
    }
  }
  ASSERT_EQ(chmod(tree.Path("work/ro").c_str(), 0555), 0);
  for (const char* folder : {"work", "work/ro"}) {
    SCOPED_TRACE(folder);
    const std::string log = tree.Path(std::string("logs/") + (folder[4] == '/' ? "ro" : "rw"));
    ProcessOptions options;
    options.workingFolder = tree.Path(folder);
    options.userId = 65534;  // as root, the folder would refuse nothing
    options.arguments = {"-f", "-qq", "-e", "trace=/chmod", "-o", log, program, "-K", "RO.TXT"};
    options.input = "dyq";
    ProcessResult r = RunProcess("/usr/bin/strace", options);
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
    EXPECT_TRUE(Exists(log)) << r.err;
    EXPECT_EQ(FileBytes(log), "");
  }
  EXPECT_FALSE(Exists(Work("RO.TXT")));
  chmod(tree.Path("work/ro").c_str(), 0755);
  struct stat st;
  ASSERT_EQ(stat(Work("ro/RO.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(MenuProgram, EditorAndPagerGetTheHostFileAsOneArgument) {
  const std::vector<std::string> names = {";rm -rf x", "$(touch y)", "`touch z`", "a|b", "it's \"q\" r", "plain.txt"};
  for (const std::string& name : names) tree.File("work/sub/" + name, 1);
  // E on every file, then T on every file: each gets the host path of its file, nothing else.
  std::string keys;
  for (std::size_t i = 0; i < names.size(); ++i) keys += "etn";
  ProcessResult r = Run({"-K", "*.*"}, keys);
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::string> lines;
  std::istringstream in(FileBytes(record));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), names.size() * 4) << FileBytes(record);
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    EXPECT_EQ(lines[i], Work("sub")) << "the child runs in the file's directory";
    ASSERT_EQ(lines[i + 1].rfind(Work("sub/"), 0), 0u) << lines[i + 1];
    seen.push_back(lines[i + 1].substr(Work("sub/").size()));
  }
  for (const std::string& name : names) EXPECT_EQ(std::count(seen.begin(), seen.end(), name), 2) << name;
  for (const char* made : {"y", "z", "x"}) {
    EXPECT_FALSE(Exists(Work("sub/") + made)) << made;
    EXPECT_FALSE(Exists(Work(made))) << made;
  }
  for (const std::string& name : names) EXPECT_TRUE(Exists(Work("sub/" + name))) << name;
}

TEST_F(MenuProgram, TypedCommandGoesThroughTheCommandProcessor) {
  tree.File("work/A.TXT", 3);
  // X: the command typed in front of the name; the key wait after it takes the space.
  ProcessResult r = Run({"-K", "*.TXT"}, "xed one \r n");
  EXPECT_EQ(r.status, 0) << r.out;
  // The file's own name in the folder the program runs in stays as typed.
  EXPECT_EQ(FileBytes(record), tree.Path("work") + "\none\nA.TXT\n");
}

TEST_F(MenuProgram, PathMoveLeavesTheDirectoryForTheShell) {
  tree.File("work/A.TXT");
  tree.File("work/deep/er/B.TXT");
  std::string last = tree.Path("lastdir");
  ProcessResult r = Run({"-K", "*.TXT"}, "nP", {"VENKO_LASTDIR=" + last});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(FileBytes(last), Work("deep/er"));
  // A run that ends where it began names its own directory.
  r = Run({"-K", "*.TXT"}, "nn", {"VENKO_LASTDIR=" + last});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(FileBytes(last), tree.Path("work"));
}

TEST_F(MenuProgram, TemplateMacrosCarryAFileNameAsOneArgument) {
  const std::vector<std::string> names = {";rm -rf x", "$(touch y)", "`touch z`", "a|b>c", "q\"r's t"};
  for (const std::string& name : names) tree.File("work/" + name, 1);
  // The external command of the command line runs on every file: $a the full path, $f the name.
  ProcessResult r = Run({"-X[ed $a $f #k]", "*.*"}, "");
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::string> lines;
  std::istringstream in(FileBytes(record));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), names.size() * 3) << FileBytes(record);
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < lines.size(); i += 3) {
    EXPECT_EQ(lines[i + 1], lines[i + 2]) << "both macros name the same file";
    ASSERT_EQ(lines[i + 1].rfind(Work(""), 0), 0u) << lines[i + 1];
    seen.push_back(lines[i + 1].substr(Work("").size()));
  }
  std::sort(seen.begin(), seen.end());
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);
  for (const char* made : {"y", "z", "x", "c"}) EXPECT_FALSE(Exists(Work(made))) << made;
}

// A program named by a long EDITOR runs whole: a decoy at the 23 characters the block's
// field holds never runs, and the banner may show the cut name.
TEST_F(MenuProgram, LongEditorPathRunsWhole) {
  tree.File("work/A.TXT", 3);
  const std::string base = tree.Path("opt/x/bin/verylongdirectoryname");
  tree.Folder("opt/x/bin/verylongdirectoryname");
  const std::string editor = base + "/myeditor";
  std::ofstream(editor) << "#!/bin/sh\necho long \"$1\" >> \"" + record + "\"\n";
  chmod(editor.c_str(), 0755);
  const std::string decoy = editor.substr(0, 23);
  ASSERT_LT(decoy.size(), editor.size());
  if (decoy.back() != '/') {
    std::ofstream(decoy) << "#!/bin/sh\necho decoy >> \"" + record + "\"\n";
    chmod(decoy.c_str(), 0755);
  }
  ProcessResult r = RunWith({"-K", "*.TXT"}, "e n", {"EDITOR=" + editor, "PAGER=" + editor});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(FileBytes(record), "long A.TXT\n");
  EXPECT_NE(r.out.find("Editor>" + editor.substr(0, 23) + ","), std::string::npos) << r.out;
}

// A program that cannot start is named with the reason, and the menu waits for a key; the
// delivered tools say which variable names another.
TEST_F(MenuProgram, ProgramsThatCannotStartAreNamed) {
  tree.File("work/A.TXT", 3);
  ProcessResult r = RunWith({"-K", "*.TXT"}, "e t xnosuchprog \r n", {});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "venko: vz: command not found (EDITOR names another)\n"
                   "venko: miel: command not found (PAGER names another)\n"
                   "venko: nosuchprog: command not found\n");
  // A redirection to a folder and the shell that is not there.
  tree.Folder("work/SUB");
  r = Run({"-K", "*.TXT"}, "xed > SUB \r \\ n", {"SHELL=/nonexistent"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "venko: SUB: Is a directory\nvenko: SHELL=/nonexistent: No such file or directory\n");
}

// A file named -i beside the found file changes nothing: the typed -i reaches the program
// as the option it is.
TEST_F(MenuProgram, TypedOptionStaysAnOptionBesideAFileOfItsName) {
  tree.File("work/A.TXT", 3);
  tree.File("work/-i", 1);
  ProcessResult r = Run({"-K", "A.TXT"}, "xed -i \r n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(FileBytes(record), tree.Path("work") + "\n-i\nA.TXT\n");
}

// VENKO_LASTDIR that cannot be written: a line on standard error, status 1.
TEST_F(MenuProgram, UnwritableLastDirectoryIsReported) {
  tree.File("work/A.TXT");
  const std::string last = tree.Path("none/lastdir");
  ProcessResult r = Run({"-K", "*.TXT"}, "n", {"VENKO_LASTDIR=" + last});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("venko: VENKO_LASTDIR " + last + ": No such file or directory"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace venko::testing
