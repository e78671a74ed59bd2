// The copy of the built finder with keys piped into it: real files on the host machine, the
// new folders made, the date and time kept, an overwrite that replaces the old file whole, and
// a copy onto the source itself through a second drive letter refused.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/temp_tree.h"

namespace venko::testing {
namespace {

class CopyProgram : public ::testing::Test {
 protected:
  CopyProgram() { tree.Folder("work"); }
  ProcessResult Run(const std::string& keys, const std::string& drives = "") {
    ProcessOptions options;
    options.arguments = {"-K", "*.TXT"};
    options.input = keys;
    options.workingFolder = tree.Path("work");
    if (!drives.empty()) options.environment.push_back("VENKO_DRIVES=" + drives);
    return RunProcess(VENKO_BINARY, options);
  }
  void Put(const std::string& relative, const std::string& content, std::time_t mtime) {
    tree.Write(relative, content, mtime);
  }
  std::map<std::string, std::string> Files() { return tree.Contents(); }
  std::time_t MTime(const std::string& relative) {
    struct stat st;
    return stat(tree.Path(relative).c_str(), &st) == 0 ? st.st_mtime : 0;
  }
  TempTree tree;
};

TEST_F(CopyProgram, PipedKeysCopyIntoNewFoldersKeepingTheDateAndTime) {
  Put("work/A.TXT", "the data", UtcTime(1994, 3, 5, 12, 0, 4));
  ProcessResult r = Run("cNEW\\SUB\rq");
  EXPECT_EQ(r.status, 1) << r.out;  // ended by Q
  auto files = Files();
  EXPECT_EQ(files["work/NEW/SUB/A.TXT"], "the data") << r.out;
  EXPECT_EQ(MTime("work/NEW/SUB/A.TXT"), UtcTime(1994, 3, 5, 12, 0, 4));
  EXPECT_EQ(files.size(), 2u);
}

// The wait for a disk in the destination floppy drive ends with the piped keys: their end
// counts as Q there, the copy is cancelled and the run ends in order. (Under timeout: a wait
// that never ends fails the test.)
TEST_F(CopyProgram, TheEndOfPipedKeysEndsTheWaitForAFloppy) {
  Put("work/A.TXT", "the data", UtcTime(1994, 3, 5, 12, 0, 4));
  auto before = Files();
  ProcessOptions options;
  options.arguments = {"20", VENKO_BINARY, "-K", "*.TXT"};
  options.input = "c\b\b\bB:\\\r";  // the offered A:\ taken back, B:\ typed
  options.workingFolder = tree.Path("work");
  options.environment.push_back("VENKO_DRIVES=A=" + tree.Path("work") + ";B=fdd:" + tree.Path("no-disk"));
  ProcessResult r = RunProcess("/usr/bin/timeout", options);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(Files(), before) << r.out;
}

TEST_F(CopyProgram, OverwriteReplacesTheOldFileWholeAndUpdateLeavesANewerOne) {
  Put("work/A.TXT", "new data", UtcTime(1994, 3, 5));
  Put("work/OUT/A.TXT", "old", UtcTime(1990, 1, 1));
  chmod(tree.Path("work/OUT/A.TXT").c_str(), 0640);
  ProcessResult r = Run("cOUT\roq");
  auto files = Files();
  EXPECT_EQ(files["work/OUT/A.TXT"], "new data") << r.out;
  EXPECT_EQ(files.size(), 2u);  // nothing temporary left beside it
  struct stat st;
  ASSERT_EQ(stat(tree.Path("work/OUT/A.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  Put("work/OUT/A.TXT", "newer", UtcTime(2000, 1, 1));
  r = Run("cOUT\ruq");
  EXPECT_EQ(Files()["work/OUT/A.TXT"], "newer") << r.out;
}

TEST_F(CopyProgram, AFileOntoItselfThroughASecondDriveIsRefused) {
  Put("work/A.TXT", "keep me", UtcTime(1994, 3, 5));
  Put("work/B.DAT", "other", UtcTime(1994, 3, 5));
  auto before = Files();
  struct stat st;
  ASSERT_EQ(stat(tree.Path("work/A.TXT").c_str(), &st), 0);
  const ino_t inode = st.st_ino;
  const std::string work = tree.Path("work");
  ProcessResult r = Run("cD:\\\roq", "A=" + work + ";D=" + work);
  EXPECT_EQ(Files(), before) << r.out;
  EXPECT_EQ(MTime("work/A.TXT"), UtcTime(1994, 3, 5));
  // The very same file: it was never opened for writing nor replaced.
  ASSERT_EQ(stat(tree.Path("work/A.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, inode);
}

}  // namespace
}  // namespace venko::testing
