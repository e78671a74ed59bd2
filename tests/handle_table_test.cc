// The file handles of the DOS view on their own, over a drive space: the handle numbers and
// their bound, descriptors adopted for found files, and the files written beside their
// destination, with and without unnamed files.
#include "dos_view/handle_table.h"

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace venko {
namespace {

using testing::TempTree;

struct Handles {
  Handles() {
    tree.Write("OLD.TXT", "old");
    space = std::make_unique<DriveSpace>(std::vector<DriveMount>{{0, DriveKind::kSasi, tree.Root()}}, tree.Root(),
                                         std::vector<std::string>{});
    table = std::make_unique<HandleTable>(*space);
  }
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    if (DIR* dir = opendir(tree.Root().c_str())) {
      while (dirent* e = readdir(dir)) {
        if (e->d_name[0] != '.' || (std::string(e->d_name) != "." && std::string(e->d_name) != "..")) names.insert(e->d_name);
      }
      closedir(dir);
    }
    return names;
  }
  TempTree tree;
  std::unique_ptr<DriveSpace> space;
  std::unique_ptr<HandleTable> table;
};

TEST(HandleTable, HandlesStartAfterTheStandardOnesAndAreBounded) {
  Handles h;
  std::vector<int> handles;
  int handle = -1;
  while (h.table->Open("A:\\OLD.TXT", kOpenRead, &handle) == kDosOk) handles.push_back(handle);
  ASSERT_EQ(handles.size(), static_cast<std::size_t>(HandleTable::kMaxOpenFiles));
  EXPECT_EQ(handles.front(), HandleTable::kFirstHandle);
  EXPECT_EQ(h.table->FreeIndex(), -1);
  EXPECT_EQ(h.table->Open("A:\\OLD.TXT", kOpenRead, &handle), kDosTooManyOpenFiles);
  ASSERT_EQ(h.table->Close(handles[3]), kDosOk);
  EXPECT_EQ(h.table->FreeIndex(), 3);
  EXPECT_EQ(h.table->Close(handles[3]), kDosInvalidHandle);
  EXPECT_EQ(h.table->Close(4), kDosInvalidHandle);
}

TEST(HandleTable, AnAdoptedDescriptorServesItsHandle) {
  Handles h;
  int fd = open(h.tree.Path("OLD.TXT").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const int index = h.table->FreeIndex();
  const int handle = h.table->Adopt(index, fd);
  EXPECT_EQ(handle, HandleTable::kFirstHandle + index);
  EXPECT_FALSE(h.table->ServedFromHead(handle));
  char bytes[8] = {};
  std::uint32_t done = 0;
  ASSERT_EQ(h.table->ReadAt(handle, 1, bytes, sizeof bytes, &done), kDosOk);
  EXPECT_EQ(std::string(bytes, done), "ld");
  EXPECT_EQ(h.table->Close(handle), kDosOk);
}

// Whether the file system has unnamed files or not, the new file has no name until it is put
// in place, and a file closed before leaves nothing behind.
TEST(HandleTable, AFileWrittenBesideTakesItsNameOnlyWhenPutInPlace) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed files" : "named temporaries");
    Handles h;
    h.table->SetUnnamedFilesAllowed(unnamed);
    const std::set<std::string> before = h.Entries();
    int handle = -1;
    std::uint32_t done = 0;
    ASSERT_EQ(h.table->CreateBeside("A:\\OLD.TXT", &handle, -1), kDosOk);
    ASSERT_EQ(h.table->Write(handle, "new", 3, &done), kDosOk);
    EXPECT_EQ(h.tree.Read("OLD.TXT"), "old");
    EXPECT_EQ(h.table->PutInPlace(handle, false), kDosFileExists) << "no replacing unasked";
    EXPECT_EQ(h.tree.Read("OLD.TXT"), "old");
    EXPECT_EQ(h.Entries(), before);

    ASSERT_EQ(h.table->CreateBeside("A:\\OLD.TXT", &handle, -1), kDosOk);
    ASSERT_EQ(h.table->Write(handle, "new", 3, &done), kDosOk);
    ASSERT_EQ(h.table->PutInPlace(handle, true), kDosOk);
    EXPECT_EQ(h.tree.Read("OLD.TXT"), "new");
    EXPECT_EQ(h.Entries(), before);

    ASSERT_EQ(h.table->CreateBeside("A:\\NEW.TXT", &handle, -1), kDosOk);
    ASSERT_EQ(h.table->Close(handle), kDosOk);
    EXPECT_EQ(h.Entries(), before);
    EXPECT_EQ(h.table->PutInPlace(handle, true), kDosInvalidHandle);
  }
}

// What a run killed while it wrote left in a destination folder goes with the next file
// written beside there; a live run's temporary (its lock held) stays.
TEST(HandleTable, TheStaleTemporariesOfTheDestinationFolderGo) {
  Handles h;
  h.tree.Write(".venko-999999-3.tmp", "dead run");
  h.tree.Write(".venko-999998-0.tmp", "live run");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int live = open(h.tree.Path(".venko-999998-0.tmp").c_str(), O_RDONLY | O_CLOEXEC);
    if (live < 0 || flock(live, LOCK_EX) != 0) _exit(1);
    char byte = 'r';
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  int handle = -1;
  ASSERT_EQ(h.table->CreateBeside("A:\\NEW.TXT", &handle, -1), kDosOk);
  ASSERT_EQ(h.table->PutInPlace(handle, false), kDosOk);
  EXPECT_EQ(h.Entries(), (std::set<std::string>{".venko-999998-0.tmp", "NEW.TXT", "OLD.TXT"}));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace venko
