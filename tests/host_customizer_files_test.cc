// The customizer's files on the Linux file system: names found as DOS would see them, and the
// finder's file replaced with its owner, mode and links kept.
#include "host/host_customizer_files.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_tree.h"

namespace venko::testing {
namespace {

namespace fs = std::filesystem;

// Opening truncates a file that exists rather than replacing it, so its mode and owner stay. The
// unnamed stream closes at the end of the statement, so the bytes can be read back by the next
// call.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that cannot be opened reads as an empty string, which fails a comparison with expected
// text.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> Image(const std::string& text) { return {text.begin(), text.end()}; }

TEST(HostCustomizerFiles, ConfigurationFilesAreFoundIgnoringCaseAndMustBeFiles) {
  TempTree tree;
  WriteBytes(tree.Path("venko2.CFG"), "set {\n}\n");
  WriteBytes(tree.Path("other.cfg"), "x");
  tree.Folder("folder.cfg");
  // Opening a FIFO to read blocks until something opens it to write, and nothing here does: a
  // plain open would hang the test.
  ASSERT_EQ(mkfifo(tree.Path("pipe.cfg").c_str(), 0644), 0);
  HostCustomizerFiles files(tree.Root(), false);
  std::string bytes;
  EXPECT_TRUE(files.ReadConfig("Venko2.cfg", bytes));
  EXPECT_EQ(bytes, "set {\n}\n");
  EXPECT_TRUE(files.ReadConfig(tree.Path("other.cfg"), bytes));
  EXPECT_EQ(bytes, "x");
  EXPECT_FALSE(files.ReadConfig("folder.cfg", bytes));
  EXPECT_FALSE(files.ReadConfig("pipe.cfg", bytes));  // never waits for a writer
  EXPECT_FALSE(files.ReadConfig("missing.cfg", bytes));
  EXPECT_FALSE(files.ReadConfig("", bytes));
}

TEST(HostCustomizerFiles, TheFinderIsVenkoExeInAnyCaseElseVenko) {
  TempTree tree;
  HostCustomizerFiles files(tree.Root(), false);
  std::vector<std::uint8_t> image;
  EXPECT_EQ(files.ReadFinder(image), FinderRead::kMissing);
  tree.Folder("venko.exe");  // a folder is no finder
  WriteBytes(tree.Path("Venko"), "plain");
  EXPECT_EQ(files.ReadFinder(image), FinderRead::kOk);
  EXPECT_EQ(image, Image("plain"));
  // Both the folder venko.exe and this file now match the name ignoring case; the file has to win
  // over the folder and over Venko, through the same object that read Venko before.
  WriteBytes(tree.Path("VENKO.EXE"), "exe");
  EXPECT_EQ(files.ReadFinder(image), FinderRead::kOk);
  EXPECT_EQ(image, Image("exe"));
}

TEST(HostCustomizerFiles, TheReplacementKeepsModeOwnerAndLinks) {
  TempTree tree;
  tree.Folder("bin");
  WriteBytes(tree.Path("bin/venko-real"), "old image");
  // Only root may give a file to another user, so the owner is checked only then; the mode is
  // checked either way.
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(tree.Path("bin/venko-real").c_str(), 1234, 4321), 0);
  }
  chmod(tree.Path("bin/venko-real").c_str(), 04750);  // after the owner: a chown clears set-user-ID
  fs::create_symlink("bin/venko-real", tree.Path("venko"));

  HostCustomizerFiles files(tree.Root(), false);
  std::vector<std::uint8_t> image;
  ASSERT_EQ(files.ReadFinder(image), FinderRead::kOk);
  ASSERT_TRUE(files.ReplaceFinder(Image("new image"), 2));
  // Renaming a new file over the link's own name would leave a regular file here and the old image
  // in bin.
  EXPECT_TRUE(fs::is_symlink(tree.Path("venko")));
  EXPECT_EQ(ReadBytes(tree.Path("bin/venko-real")), "new image");
  struct stat st {};
  ASSERT_EQ(stat(tree.Path("bin/venko-real").c_str(), &st), 0);
  // The mask drops the file type but keeps the set-ID and sticky bits, so a lost set-user-ID would
  // show as 0750.
  EXPECT_EQ(st.st_mode & 07777, 04750u);
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 4321u);
  }
  EXPECT_EQ(st.st_mtim.tv_nsec, 0);
  // Directory order is unspecified, hence the sort. A temporary file left behind would appear as a
  // third name.
  EXPECT_EQ(std::vector<std::string>({"bin", "venko"}), [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tree.Root())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }());
  EXPECT_EQ(std::distance(fs::directory_iterator(tree.Path("bin")), fs::directory_iterator()), 1);
}

TEST(HostCustomizerFiles, AFolderWithoutWritePermissionRefusesTheReplacement) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
  TempTree tree;
  WriteBytes(tree.Path("venko"), "old image");
  HostCustomizerFiles files(tree.Root(), false);
  std::vector<std::uint8_t> image;
  ASSERT_EQ(files.ReadFinder(image), FinderRead::kOk);
  // A read-only folder: the new file cannot be made beside the old one.
  ASSERT_EQ(chmod(tree.Root().c_str(), 0555), 0);
  // Dropping root with setuid cannot be undone, so a child does it and the parent can still
  // restore the folder. Leaving by _exit runs no destructors, so the child does not remove the
  // tree.
  pid_t child = fork();
  if (child == 0) {
    // The group goes first: once the user is changed, the process may no longer change its group.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    // The status is inverted: 0 means the replacement was refused, 1 that it went through.
    _exit(files.ReplaceFinder(Image("new image"), 2) ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  chmod(tree.Root().c_str(), 0755);
  EXPECT_EQ(ReadBytes(tree.Path("venko")), "old image");
}

}  // namespace
}  // namespace venko::testing
