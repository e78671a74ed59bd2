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

// The stream is a temporary, so it is closed and its bytes are written out when the statement
// ends; the next line of a test can read the file. The parent folder must already exist.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that cannot be opened gives an empty string, just like an empty file.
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
  // Opening a FIFO for reading normally blocks until a writer opens it, and no writer comes here,
  // so a lookup that opened it that way would hang the test instead of failing it.
  ASSERT_EQ(mkfifo(tree.Path("pipe.cfg").c_str(), 0644), 0);
  HostCustomizerFiles files(tree.Root(), false);
  std::string bytes;
  // The name asked for differs in case from the one on disk, venko2.CFG.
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
  // The folder venko.exe and the file Venko are both still there, so this name must win over Venko
  // while the folder of the same letters is passed over. It needs a file system that tells case
  // apart.
  WriteBytes(tree.Path("VENKO.EXE"), "exe");
  EXPECT_EQ(files.ReadFinder(image), FinderRead::kOk);
  EXPECT_EQ(image, Image("exe"));
}

TEST(HostCustomizerFiles, TheReplacementKeepsModeOwnerAndLinks) {
  TempTree tree;
  tree.Folder("bin");
  WriteBytes(tree.Path("bin/venko-real"), "old image");
  // Only root can give a file to another user, so the owner is set and checked only then; mode,
  // link and content are checked for every user.
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(tree.Path("bin/venko-real").c_str(), 1234, 4321), 0);
  }
  chmod(tree.Path("bin/venko-real").c_str(), 04750);  // after the owner: a chown clears set-user-ID
  // The target is relative to the folder of the link, the tree's root.
  fs::create_symlink("bin/venko-real", tree.Path("venko"));

  HostCustomizerFiles files(tree.Root(), false);
  std::vector<std::uint8_t> image;
  ASSERT_EQ(files.ReadFinder(image), FinderRead::kOk);
  ASSERT_TRUE(files.ReplaceFinder(Image("new image"), 2));
  EXPECT_TRUE(fs::is_symlink(tree.Path("venko")));
  EXPECT_EQ(ReadBytes(tree.Path("bin/venko-real")), "new image");
  struct stat st {};
  ASSERT_EQ(stat(tree.Path("bin/venko-real").c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits with set-user-ID.
  EXPECT_EQ(st.st_mode & 07777, 04750u);
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 4321u);
  }
  EXPECT_EQ(st.st_mtim.tv_nsec, 0);
  // The listing shows that no temporary file stays behind in the root; it is sorted because
  // directory iteration has no fixed order.
  EXPECT_EQ(std::vector<std::string>({"bin", "venko"}), [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tree.Root())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }());
  EXPECT_EQ(std::distance(fs::directory_iterator(tree.Path("bin")), fs::directory_iterator()), 1);
}

// Runs the replacement as the user nobody where the tests run as root, so that permissions
// take effect; gives whether it succeeded and the failures it named.
std::pair<bool, std::vector<std::string>> ReplaceAsUser(HostCustomizerFiles& files, const std::string& image) {
  // The child works on a copy of the memory, so the failures it records never reach the caller's
  // object; they come back through this pipe, one to a line.
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {false, {"no pipe"}};
  pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    // The group goes first, since after setuid the process may no longer change it. _exit keeps
    // the child from running the test program's exit handlers.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    bool done = files.ReplaceFinder(Image(image), 2);
    std::string lines;
    for (const std::string& failure : files.Failures()) lines += failure + "\n";
    if (write(pipeFds[1], lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) _exit(3);
    _exit(done ? 0 : 1);
  }
  // While the parent holds its own write end open, the read loop below would never see the end of
  // the data.
  close(pipeFds[1]);
  std::string lines;
  char buffer[256];
  // Reading comes before waitpid: a child blocked on a full pipe would never exit.
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) lines.append(buffer, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  std::vector<std::string> failures;
  // Each line ends in a newline, so "a\nb\n" gives "a" and "b".
  for (std::size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1) {
    failures.push_back(lines.substr(at, end - at));
  }
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0, failures};
}

// A folder without write permission cannot take a new file; a finder without write
// permission is refused although its folder could.
TEST(HostCustomizerFiles, WithoutWritePermissionTheReplacementIsRefusedAndTheReasonNamed) {
  struct Case {
    const char* what;
    mode_t folderMode;
    mode_t finderMode;
  } cases[] = {{"read-only folder", 0555, 0755}, {"read-only finder", 0755, 0444}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    WriteBytes(tree.Path("venko"), "old image");
    if (geteuid() == 0) {
      // The child must own both folder and finder, so that the owner's bits of each case decide.
      // Left to root, the 0755 folder would refuse it as well, and the second case would no longer
      // test the finder's mode.
      ASSERT_EQ(chown(tree.Root().c_str(), 65534, 65534), 0);
      ASSERT_EQ(chown(tree.Path("venko").c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod(tree.Path("venko").c_str(), c.finderMode), 0);
    HostCustomizerFiles files(tree.Root(), false);
    std::vector<std::uint8_t> image;
    ASSERT_EQ(files.ReadFinder(image), FinderRead::kOk);
    // Set only after the finder is written, since a user other than root could not create it in a
    // 0555 folder.
    ASSERT_EQ(chmod(tree.Root().c_str(), c.folderMode), 0);
    auto [done, failures] = ReplaceAsUser(files, "new image");
    // Without write permission a user other than root could not remove the tree's entries.
    chmod(tree.Root().c_str(), 0755);
    EXPECT_FALSE(done);
    // Both cases name the finder's path, even where the folder is what refuses.
    EXPECT_EQ(failures, std::vector<std::string>{tree.Path("venko") + ": Permission denied"});
    EXPECT_EQ(ReadBytes(tree.Path("venko")), "old image");
    EXPECT_EQ(std::distance(fs::directory_iterator(tree.Root()), fs::directory_iterator()), 1);
  }
}

TEST(HostCustomizerFiles, FailuresToReadNameTheFileAndTheReason) {
  TempTree tree;
  tree.Folder("folder.cfg");
  ASSERT_EQ(mkfifo(tree.Path("pipe.cfg").c_str(), 0644), 0);
  HostCustomizerFiles files(tree.Root(), false);
  std::vector<std::uint8_t> image;
  std::string bytes;
  EXPECT_EQ(files.ReadFinder(image), FinderRead::kMissing);
  EXPECT_FALSE(files.ReadConfig("folder.cfg", bytes));
  EXPECT_FALSE(files.ReadConfig("pipe.cfg", bytes));
  EXPECT_FALSE(files.ReadConfig("missing.cfg", bytes));
  // Failures add up over the calls, in call order. A missing finder is reported once, under the
  // plain name venko.
  EXPECT_EQ(files.Failures(), (std::vector<std::string>{
                                  tree.Path("venko") + ": No such file or directory",
                                  tree.Path("folder.cfg") + ": Is a directory",
                                  tree.Path("pipe.cfg") + ": not a regular file",
                                  tree.Path("missing.cfg") + ": No such file or directory",
                              }));
}

}  // namespace
}  // namespace venko::testing
