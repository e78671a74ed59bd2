// The file written beside its destination, on its own: nameless and under a temporary name,
// the free name taken only when free, a replacement in one step, nothing left by a failure
// or a discard, and the temporaries of dead runs told from those of live ones.
#include "dos_view/file_beside.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "support/temp_tree.h"

namespace venko {
namespace {

using testing::TempTree;

struct Folder {
  Folder() { fd = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }
  ~Folder() { close(fd); }
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    if (DIR* dir = opendir(tree.Root().c_str())) {
      while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.insert(name);
      }
      closedir(dir);
    }
    return names;
  }
  void Write(FileBeside& file, const std::string& bytes) {
    ASSERT_EQ(write(file.Fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  TempTree tree;
  int fd = -1;
};

TEST(FileBeside, TheNameIsTakenOnlyWhenCompleteAndOnlyAsAsked) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "nameless" : "temporary name");
    Folder f;
    f.tree.Write("OLD", "old");
    FileBeside file;
    ASSERT_EQ(file.Create(f.fd, ".test", 0644, unnamed), 0);
    EXPECT_EQ(file.Named(), !unnamed);
    f.Write(file, "new");
    EXPECT_EQ(f.tree.Read("OLD"), "old");
    EXPECT_EQ(file.PutInPlace("OLD", false), EEXIST) << "a free name only";
    EXPECT_EQ(f.tree.Read("OLD"), "old");
    EXPECT_EQ(f.Entries(), std::set<std::string>{"OLD"}) << "nothing left of the failed one";
    EXPECT_FALSE(file.IsOpen());

    ASSERT_EQ(file.Create(f.fd, ".test", 0644, unnamed), 0);
    f.Write(file, "new");
    ASSERT_EQ(file.PutInPlace("NEW", false), 0);
    ASSERT_EQ(file.Create(f.fd, ".test", 0644, unnamed), 0);
    f.Write(file, "newer");
    ASSERT_EQ(file.PutInPlace("OLD", true), 0);
    EXPECT_EQ(f.tree.Read("OLD"), "newer");
    EXPECT_EQ(f.tree.Read("NEW"), "new");
    EXPECT_EQ(f.Entries(), (std::set<std::string>{"NEW", "OLD"}));

    ASSERT_EQ(file.Create(f.fd, ".test", 0644, unnamed), 0);
    f.Write(file, "dropped");
    file.Discard();
    {
      FileBeside dropped;
      ASSERT_EQ(dropped.Create(f.fd, ".test", 0644, unnamed), 0);
    }
    EXPECT_EQ(f.Entries(), (std::set<std::string>{"NEW", "OLD"})) << "discarded and destroyed leave nothing";
    EXPECT_EQ(file.PutInPlace("OLD", true), EBADF);
  }
}

// A temporary is removed only when its run is gone: its lock is free. A live run's (held by
// another open file, here another process's) stays, and so do other programs' names.
TEST(FileBeside, OnlyTheTemporariesOfDeadRunsAreRemoved) {
  Folder f;
  f.tree.Write(".test-999999-0.tmp", "dead run");
  f.tree.Write(".test-1-x.tmp", "not a temporary's name");
  f.tree.Write(".other-999999-0.tmp", "another prefix");
  FileBeside mine;
  ASSERT_EQ(mine.Create(f.fd, ".test", 0600, false), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileBeside theirs;
    if (theirs.Create(f.fd, ".test", 0600, false) != 0) _exit(1);
    char byte = 'r';
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  const std::set<std::string> before = f.Entries();
  EXPECT_EQ(RemoveStaleTemporaries(f.fd, ".test"), 1);
  std::set<std::string> expected = before;
  expected.erase(".test-999999-0.tmp");
  EXPECT_EQ(f.Entries(), expected);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(RemoveStaleTemporaries(f.fd, ".test"), 1) << "the killed run's, not this run's own";
  EXPECT_TRUE(mine.Named());
  ASSERT_EQ(mine.PutInPlace("DONE", false), 0);
  EXPECT_EQ(f.Entries(), (std::set<std::string>{".other-999999-0.tmp", ".test-1-x.tmp", "DONE"}));
}

}  // namespace
}  // namespace venko
