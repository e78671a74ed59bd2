// A folder's listing: entries in the order of their visible names, the host order beside it,
// and the names a folder read again had before kept, also for folders far larger than the
// scratch a thread keeps between folders.
#include "dos_view/folder_listing.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "machine/dos_values.h"
#include "support/temp_tree.h"

namespace venko {
namespace {

using testing::TempTree;

FolderListing Read(const TempTree& tree, const FolderListing* previous = nullptr) {
  const int fd = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY);
  EXPECT_GE(fd, 0);
  std::vector<char> buffer;
  FolderListing listing;
  EXPECT_TRUE(ReadFolderListing(fd, previous, buffer, listing));
  close(fd);
  return listing;
}

// Every visible name once, the entries sorted by it, byHost the host order, each entry's host
// name its own.
void ExpectConsistent(const FolderListing& listing, std::size_t count) {
  ASSERT_EQ(listing.entries.size(), count);
  ASSERT_EQ(listing.byHost.size(), count);
  std::set<std::string> visible, hosts;
  for (std::size_t i = 0; i < count; ++i) {
    const ListingEntry& e = listing.entries[i];
    visible.insert(e.visible.data());
    hosts.insert(std::string(listing.HostView(e)));
    if (i > 0) {
      EXPECT_LT(dosnames::View(listing.entries[i - 1].visible), dosnames::View(e.visible));
      EXPECT_LT(listing.HostView(listing.entries[listing.byHost[i - 1]]),
                listing.HostView(listing.entries[listing.byHost[i]]));
    }
    EXPECT_EQ(listing.FindVisible(dosnames::View(e.visible)), &e);
    EXPECT_EQ(listing.FindHost(listing.HostView(e)), &e);
  }
  EXPECT_EQ(visible.size(), count);
  EXPECT_EQ(hosts.size(), count);
}

TEST(FolderListing, ALargeFolderReadAgainKeepsItsNamesAndOrder) {
  TempTree tree;
  // Long names that share their start (aliases ~1 .. ~5000), plain 8.3 names and case twins.
  const int kFiles = 5000;
  for (int i = 0; i < kFiles; ++i) tree.File("shared start " + std::to_string(i) + ".text");
  for (int i = 0; i < kFiles; ++i) tree.File("F" + std::to_string(i) + ".C");
  tree.File("readme.txt");
  tree.File("README.TXT");
  const FolderListing first = Read(tree);
  ExpectConsistent(first, 2 * kFiles + 2);
  ASSERT_NE(first.FindVisible("README.TXT"), nullptr);
  EXPECT_EQ(std::string(first.HostView(*first.FindVisible("README.TXT"))), "README.TXT");  // first in bytewise order

  // One name removed and one added that sorts first: every other entry keeps its name, the
  // new one takes the freed number.
  const std::string gone = first.HostName(*first.FindHost("shared start 17.text"));
  const std::string goneAlias = first.FindHost("shared start 17.text")->visible.data();
  ASSERT_EQ(unlink(tree.Path(gone).c_str()), 0);
  tree.File("shared start !.text");
  const FolderListing second = Read(tree, &first);
  ExpectConsistent(second, 2 * kFiles + 2);
  for (const ListingEntry& e : first.entries) {
    const std::string host(first.HostView(e));
    if (host == gone) continue;
    const ListingEntry* now = second.FindHost(host);
    ASSERT_NE(now, nullptr) << host;
    EXPECT_EQ(dosnames::View(now->visible), dosnames::View(e.visible)) << host;
  }
  EXPECT_EQ(std::string(second.FindHost("shared start !.text")->visible.data()), goneAlias);
}

TEST(FolderListing, HostNamesSortBytewiseWhereTheyShareLongStarts) {
  // Names that agree in 8, 16 and 24 bytes, that are the start of one another, that differ
  // only in a byte above 7Fh or in their last byte, and folders among them.
  const std::vector<std::string> files = {
      "a",
      "abcdefgh",
      "abcdefghi",
      "abcdefghijklmnop",
      "abcdefghijklmnop.txt",
      "abcdefghijklmnopqrstuvwx",
      "abcdefghijklmnopqrstuvwxy",
      "abcdefghijklmnopqrstuvwx\xc3\xa9",
      "abcdefghijklmnopqrstuvwxA",
      "abcdefgh\xe8\xa1\xa8",
      "abcdefgH",
      "ABCDEFGHIJKLMNOPQRSTUVWX",
      "zz",
  };
  TempTree tree;
  for (const std::string& name : files) tree.File(name);
  tree.Folder("abcdefghijklmnopq");
  tree.Folder("abcdefghijklmnop.dir");
  const FolderListing listing = Read(tree);
  ExpectConsistent(listing, files.size() + 2);
  std::vector<std::string> hostOrder;
  for (std::uint32_t i : listing.byHost) hostOrder.emplace_back(listing.HostView(listing.entries[i]));
  std::vector<std::string> expected = files;
  expected.emplace_back("abcdefghijklmnopq");
  expected.emplace_back("abcdefghijklmnop.dir");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(hostOrder, expected);
  // A folder's entry tells its inode, a file's none.
  struct stat st;
  ASSERT_EQ(stat(tree.Path("abcdefghijklmnopq").c_str(), &st), 0);
  EXPECT_EQ(listing.FolderInode(*listing.FindHost("abcdefghijklmnopq")), st.st_ino);
  EXPECT_EQ(listing.FolderInode(*listing.FindHost("abcdefghijklmnop")), 0u);
}

// Selects the visible names that end in ".C".
class CFiles final : public DetailsSelector {
 public:
  bool Selects(const char* visibleName) const override {
    const std::string name = visibleName;
    return name.size() > 2 && name.compare(name.size() - 2, 2, ".C") == 0;
  }
};

TEST(FolderListing, DetailsSharedWithHelpersAreTheDetailsReadAlone) {
  // Enough entries for several threads to take stretches of the folder: selected files of
  // many sizes, files and folders not selected, and a folder named like a selected file.
  TempTree tree;
  const int kFiles = static_cast<int>(kSharedDetailsEntries) + 3000;
  for (int i = 0; i < kFiles; ++i) tree.File("f" + std::to_string(i) + (i % 3 ? ".c" : ".h"), i % 7, 86400 * (i % 900));
  tree.Folder("folder.c");
  for (int i = 0; i < kFiles; i += 5) chmod(tree.Path("f" + std::to_string(i) + (i % 3 ? ".c" : ".h")).c_str(), 0444);
  const int fd = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  std::vector<char> buffer;
  FolderListing alone, shared;
  ASSERT_TRUE(ReadFolderListing(fd, nullptr, buffer, alone));
  shared = alone;
  const CFiles selector;
  ReadSelectedDetails(fd, selector, alone);
  ReadSelectedDetails(fd, selector, shared, 3);
  ASSERT_EQ(alone.details.size(), alone.entries.size());
  ASSERT_EQ(shared.details.size(), alone.details.size());
  int known = 0, readOnly = 0;
  for (std::size_t i = 0; i < alone.details.size(); ++i) {
    const EntryDetails& a = alone.details[i];
    const EntryDetails& b = shared.details[i];
    EXPECT_EQ(a.Known(), b.Known()) << i;
    EXPECT_EQ(a.Size(), b.Size()) << i;
    EXPECT_EQ(a.ReadOnly(), b.ReadOnly()) << i;
    EXPECT_EQ(a.date, b.date) << i;
    EXPECT_EQ(a.time, b.time) << i;
    known += a.Known();
    readOnly += a.ReadOnly();
  }
  EXPECT_EQ(known, kFiles - (kFiles + 2) / 3);
  EXPECT_GT(readOnly, 0);
  // Nothing selected: no details held, shared or not.
  struct NoFile final : DetailsSelector {
    bool Selects(const char*) const override { return false; }
  } none;
  ReadSelectedDetails(fd, none, shared, 3);
  EXPECT_TRUE(shared.details.empty());
  EXPECT_FALSE(shared.MayHoldSelectedFiles());
  close(fd);
}

// Where the system starts no thread (a process limit reached), the thread that asks reads
// every stretch of a big folder's details itself.
TEST(FolderListing, DetailsOfABigFolderAreReadWhereNoHelperThreadStarts) {
  TempTree tree;
  const int kFiles = static_cast<int>(kSharedDetailsEntries) + 500;
  for (int i = 0; i < kFiles; ++i) tree.File("f" + std::to_string(i) + ".c", i % 13, 86400 * (i % 500));
  const int fd = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  std::vector<char> buffer;
  FolderListing alone, shared;
  ASSERT_TRUE(ReadFolderListing(fd, nullptr, buffer, alone));
  shared = alone;
  ReadSelectedDetails(fd, CFiles{}, alone);
  ASSERT_EQ(alone.details.size(), alone.entries.size());

  // The child may start no process or thread: a limit of none, for root as another user
  // (whom no capability lets past the limit), who may look at the files.
  ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const struct rlimit none{0, 0};
    if (setrlimit(RLIMIT_NPROC, &none) != 0) _exit(10);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(11);
    try {
      std::thread([] {}).join();
      _exit(12);  // the limit did not hold: nothing tested
    } catch (const std::system_error&) {
    }
    try {
      ReadSelectedDetails(fd, CFiles{}, shared, 3);
    } catch (...) {
      _exit(15);
    }
    if (shared.details.size() != alone.details.size()) _exit(13);
    for (std::size_t i = 0; i < alone.details.size(); ++i) {
      const EntryDetails& a = alone.details[i];
      const EntryDetails& b = shared.details[i];
      if (!b.Known() || a.Size() != b.Size() || a.date != b.date || a.time != b.time || a.ReadOnly() != b.ReadOnly())
        _exit(14);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(fd);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 12) GTEST_SKIP() << "the process limit does not stop threads here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FolderListing, DetailsKeepEverySizeBesideTheReadOnlyBit) {
  const std::uint64_t sizes[] = {0, 1, 0xFFFFFFFFull, 0x100000000ull, 0x7FFFFFFFFFFFFFFFull};
  for (std::uint64_t size : sizes) {
    for (bool readOnly : {false, true}) {
      EntryDetails d;
      EXPECT_FALSE(d.Known());
      d.Set(size, 0xBF7D, 0x0021, readOnly);
      EXPECT_TRUE(d.Known());
      EXPECT_EQ(d.Size(), size);
      EXPECT_EQ(d.ReadOnly(), readOnly);
      EXPECT_EQ(d.time, 0xBF7D);
      EXPECT_EQ(d.date, 0x0021);
    }
  }
}

// A link is listed as the file it leads to, which takes a stat: what that stat said are the
// entry's details, so that the walk stats no link twice. A selection keeps them and reads the
// rest; one that selects nothing holds none.
TEST(FolderListing, ALinkToAFileHasTheDetailsOfItsTargetWithTheListing) {
  TempTree tree;
  tree.File("target.c", 1234, testing::UtcTime(1994, 3, 5, 14, 7, 30));
  tree.File("plain.c", 7, testing::UtcTime(2001, 1, 1));
  tree.Folder("dir");
  ASSERT_EQ(symlink("target.c", tree.Path("link.c").c_str()), 0);
  ASSERT_EQ(symlink("dir", tree.Path("dirlink").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", tree.Path("dangling.c").c_str()), 0);
  const int fd = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  std::vector<char> buffer;
  FolderListing listing;
  ASSERT_TRUE(ReadFolderListing(fd, nullptr, buffer, listing));
  ExpectConsistent(listing, 4);  // dir, link.c, plain.c, target.c: no link to a folder, none dangling
  auto detailsOf = [&listing](std::string_view host) {
    const ListingEntry* e = listing.FindHost(host);
    EXPECT_NE(e, nullptr) << host;
    if (e == nullptr || listing.details.empty()) return EntryDetails{};
    return listing.details[static_cast<std::size_t>(e - listing.entries.data())];
  };
  const DosStamp stamp = ToDosStamp(testing::UtcTime(1994, 3, 5, 14, 7, 30));
  EntryDetails link = detailsOf("link.c");
  EXPECT_TRUE(link.Known());
  EXPECT_EQ(link.Size(), 1234u);
  EXPECT_EQ(link.date, stamp.date);
  EXPECT_EQ(link.time, stamp.time);
  EXPECT_FALSE(detailsOf("target.c").Known());
  EXPECT_FALSE(detailsOf("plain.c").Known());
  EXPECT_TRUE(listing.MayHoldSelectedFiles());

  ReadSelectedDetails(fd, CFiles{}, listing);
  EXPECT_TRUE(detailsOf("link.c").Known());
  EXPECT_EQ(detailsOf("link.c").Size(), 1234u);
  EXPECT_EQ(detailsOf("target.c").Size(), 1234u);
  EXPECT_EQ(detailsOf("plain.c").Size(), 7u);
  EXPECT_FALSE(detailsOf("dir").Known());

  struct NoFile final : DetailsSelector {
    bool Selects(const char*) const override { return false; }
  } none;
  ReadSelectedDetails(fd, none, listing);
  EXPECT_TRUE(listing.details.empty());
  EXPECT_FALSE(listing.MayHoldSelectedFiles());
  close(fd);
}

}  // namespace
}  // namespace venko
