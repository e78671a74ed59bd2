// The searches of the DOS view on their own, over a drive space: the record's state, the
// bounded slots, the details read only when asked for and the true size beside the 32-bit
// field, and the found file handed to an open.
#include "dos_view/search_table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace venko {
namespace {

using testing::TempTree;

// Drive 0 (A:) is mounted on a fresh folder tree. Members are destroyed in reverse order, so the
// table goes before the space it was built on, and the space before the tree.
struct Searches {
  Searches() {
    for (const char* name : {"A.TXT", "B.TXT", "C.DOC"}) tree.File(std::string("F/") + name, 5);
    tree.Folder("F/SUB");
    space = std::make_unique<DriveSpace>(std::vector<DriveMount>{{0, DriveKind::kSasi, tree.Root()}}, tree.Root(),
                                         std::vector<std::string>{});
    table = std::make_unique<SearchTable>(*space);
  }
  std::vector<std::string> Names(const char* pattern, std::uint8_t mask) {
    std::vector<std::string> names;
    FindRecord r{};
    // Any code but kDosOk ends the loop, so a search that fails at once gives an empty list, just
    // like one without a match.
    for (int e = table->FindFirst(pattern, mask, r); e == kDosOk; e = table->FindNext(r)) names.push_back(r.name);
    return names;
  }
  TempTree tree;
  std::unique_ptr<DriveSpace> space;
  std::unique_ptr<SearchTable> table;
};

TEST(SearchTable, FindsByPatternAndMaskWithTheDotEntriesBelowTheRoot) {
  Searches s;
  EXPECT_EQ(s.Names("A:\\F\\*.TXT", 0), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  // The directory bit adds folders to the plain files rather than selecting folders alone.
  EXPECT_EQ(s.Names("A:\\F\\*.*", kAttrDirectory), (std::vector<std::string>{".", "..", "A.TXT", "B.TXT", "C.DOC", "SUB"}));
  EXPECT_EQ(s.Names("A:\\*.*", kAttrDirectory), (std::vector<std::string>{"F"}));
  FindRecord r{};
  EXPECT_EQ(s.table->FindFirst("A:\\NONE\\*.*", 0, r), kDosPathNotFound);
  EXPECT_EQ(s.table->FindFirst("A:\\F\\*.*", kAttrVolume, r), kDosNoMoreFiles);
  // The failed FindFirst left no search in the record to go on with.
  EXPECT_EQ(s.table->FindNext(r), kDosNoMoreFiles);
}

TEST(SearchTable, DetailsAreReadOnlyWhenAskedForAndOnlyOnce) {
  Searches s;
  FindRecord r{};
  ASSERT_EQ(s.table->FindFirst("A:\\F\\A.TXT", 0, r), kDosOk);
  EXPECT_EQ(r.size, 0u);
  EXPECT_EQ(r.date, 0);
  // Removing the file between the find and LoadDetails shows when the host is asked: details read
  // during FindFirst would still load here.
  ASSERT_EQ(unlink(s.tree.Path("F/A.TXT").c_str()), 0);
  EXPECT_EQ(s.table->LoadDetails(r), kDosFileNotFound) << "the host is asked only now";
  ASSERT_EQ(s.table->FindFirst("A:\\F\\B.TXT", 0, r), kDosOk);
  ASSERT_EQ(s.table->LoadDetails(r), kDosOk);
  EXPECT_EQ(r.size, 5u);
  EXPECT_NE(r.date, 0);
  // The same removal the other way round: a second look at the host would now fail.
  ASSERT_EQ(unlink(s.tree.Path("F/B.TXT").c_str()), 0);
  EXPECT_EQ(s.table->LoadDetails(r), kDosOk) << "read once, kept in the record";
  FindRecord none{};
  EXPECT_EQ(s.table->LoadDetails(none), kDosInvalidHandle);
}

TEST(SearchTable, TheTrueSizeTravelsBesideTheCappedField) {
  const std::uint64_t sizes[] = {0, 5, 0xFFFFFFFFu, 0x100000000u, 0x123456789ABCull, ~0ull};
  for (std::uint64_t size : sizes) {
    FindRecord r{};
    EXPECT_EQ(SearchTable::TrueSize(r), 0u) << "no details: the size field";
    SearchTable::SetDetails(r, size, 1, 2, false);
    // The true size has a cap of its own: ~0 comes back as this limit, while 0x123456789ABC comes
    // back whole although r.size shows 0xFFFFFFFF.
    const std::uint64_t kept = size > 0xFFFFFFFFFFFFFFull ? 0xFFFFFFFFFFFFFFull : size;
    EXPECT_EQ(SearchTable::TrueSize(r), kept) << size;
    EXPECT_EQ(r.size, size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size) << size;
  }
}

TEST(SearchTable, TheLeastRecentlyUsedSearchGivesWayWhenAllSlotsAreTaken) {
  Searches s;
  // One search more than there are slots, so the last FindFirst has to take the slot of
  // records[0], the one unused for longest.
  std::vector<FindRecord> records(SearchTable::kSlots + 1);
  for (FindRecord& r : records) ASSERT_EQ(s.table->FindFirst("A:\\F\\*.*", 0, r), kDosOk);
  EXPECT_EQ(s.table->FindNext(records[0]), kDosNoMoreFiles) << "its slot went to the last search";
  // Each of these stands on the first of three files, so a live search has a next one to give.
  for (std::size_t i = 1; i < records.size(); ++i) EXPECT_EQ(s.table->FindNext(records[i]), kDosOk) << i;
}

TEST(SearchTable, TheFoundFileIsNamedForAnOpenAndAFolderIsRefused) {
  Searches s;
  FindRecord r{};
  SearchTable::Found found;
  // A zeroed record belongs to no search, so there is no file to name.
  EXPECT_EQ(s.table->FoundFile(r, found), kDosInvalidHandle);
  ASSERT_EQ(s.table->FindFirst("A:\\F\\C.DOC", 0, r), kDosOk);
  ASSERT_EQ(s.table->FoundFile(r, found), kDosOk);
  EXPECT_STREQ(found.host, "C.DOC");
  EXPECT_FALSE(found.detailsLoaded);
  ASSERT_EQ(s.table->LoadDetails(r), kDosOk);
  ASSERT_EQ(s.table->FoundFile(r, found), kDosOk);
  EXPECT_TRUE(found.detailsLoaded);
  EXPECT_EQ(s.table->TakeHead(r), nullptr) << "no heads are read ahead unless asked";
  // With the directory bit a folder is a valid find; only handing it to an open is refused.
  ASSERT_EQ(s.table->FindFirst("A:\\F\\SUB", kAttrDirectory, r), kDosOk);
  EXPECT_EQ(s.table->FoundFile(r, found), kDosAccessDenied);
}

}  // namespace
}  // namespace venko
