#include "dos_view/folder_cache.h"

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "support/temp_tree.h"

namespace venko {
namespace {

// Every folder below `node`, listed once the way a walk goes (a folder pinned while its
// sub-folders are visited), with the visible names each listing gave.
void ListAll(FolderCache& cache, FolderNode* node, std::map<std::string, std::vector<std::string>>& seen) {
  cache.Pin(node);
  cache.Trim();
  if (auto listing = cache.Listing(node)) {
    std::vector<std::string>& names = seen[cache.HostPath(node)];
    for (const ListingEntry& e : listing->entries) names.emplace_back(dosnames::View(e.visible));
    for (const ListingEntry& e : listing->entries) {
      if (e.attribute & 0x10) ListAll(cache, cache.Child(node, *listing, e), seen);
    }
  }
  cache.Unpin(node);
}

std::map<std::string, std::vector<std::string>> ListAll(FolderCache& cache, FolderNode* root) {
  std::map<std::string, std::vector<std::string>> seen;
  ListAll(cache, root, seen);
  return seen;
}

TEST(FolderCache, StaysWithinItsBoundsAndGivesTheSameNamesAgain) {
  testing::TempTree tree;
  for (int d = 0; d < 40; ++d) {
    for (int f = 0; f < 10; ++f) tree.File("d" + std::to_string(d) + "/long file name " + std::to_string(f));
  }
  FolderCache cache(60);
  FolderNode* root = cache.AddRoot(tree.Root(), {});
  auto first = ListAll(cache, root);
  EXPECT_EQ(first.size(), 41u);
  cache.Trim();
  EXPECT_LE(cache.CachedEntries(), 60u);
  EXPECT_LE(cache.OpenDescriptors(), FolderCache::kMaxIdleDescriptors);
  EXPECT_EQ(ListAll(cache, root), first);  // dropped listings read again give the same aliases
}

// A folder of more entries than the bound: its listing, the one just used, stays held through
// a trim, so the walk's next search of it is not a second reading (and its details read ahead
// are not read again).
TEST(FolderCache, TheListingJustUsedStaysEvenOverTheBound) {
  testing::TempTree tree;
  for (int f = 0; f < 100; ++f) tree.File("big/file " + std::to_string(f));
  tree.File("small/one");
  FolderCache cache(60);
  FolderNode* root = cache.AddRoot(tree.Root(), {});
  auto top = cache.Listing(root);
  ASSERT_TRUE(top);
  FolderNode* big = cache.Child(root, *top, *top->FindHost("big"));
  auto first = cache.Listing(big);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->entries.size(), 100u);
  cache.Trim();
  EXPECT_EQ(cache.Listing(big).get(), first.get());
  // Once another listing is the newest, the big one goes.
  FolderNode* small = cache.Child(root, *top, *top->FindHost("small"));
  ASSERT_TRUE(cache.Listing(small));
  top.reset();
  cache.Trim();
  EXPECT_LE(cache.CachedEntries(), 60u);
}

TEST(FolderCache, PinnedFoldersKeepTheirDescriptors) {
  testing::TempTree tree;
  for (int d = 0; d < 40; ++d) tree.Folder("d" + std::to_string(d));
  FolderCache cache;
  FolderNode* root = cache.AddRoot(tree.Root(), {});
  auto listing = cache.Listing(root);
  std::vector<FolderNode*> nodes;
  for (const ListingEntry& e : listing->entries) {
    nodes.push_back(cache.Child(root, *listing, e));
    cache.Pin(nodes.back());
    ASSERT_GE(cache.Descriptor(nodes.back()), 0);
  }
  for (FolderNode* node : nodes) EXPECT_GE(node->fd, 0);
  for (FolderNode* node : nodes) cache.Unpin(node);
  cache.Descriptor(root);
  EXPECT_LE(cache.OpenDescriptors(), FolderCache::kMaxIdleDescriptors + 1);
}

// Under a tight descriptor limit the cache holds no more than its budget, searched folders
// included, and still reaches every folder (opening folders again through their parents).
TEST(FolderCache, TightBudgetStillReachesEveryFolder) {
  testing::TempTree tree;
  for (int d = 0; d < 6; ++d) {
    for (int s = 0; s < 4; ++s) tree.File("d" + std::to_string(d) + "/s" + std::to_string(s) + "/deep/er/f");
  }
  FolderCache roomy;
  auto expected = ListAll(roomy, roomy.AddRoot(tree.Root(), {}));
  for (std::size_t budget : {2u, 3u, 5u}) {
    SCOPED_TRACE(budget);
    FolderCache cache;
    cache.SetDescriptorBudget({budget, 0});
    FolderNode* root = cache.AddRoot(tree.Root(), {});
    std::map<std::string, std::vector<std::string>> seen;
    std::size_t most = 0;
    // The walk's way, with the descriptors counted after every folder.
    std::function<void(FolderNode*)> walk = [&](FolderNode* node) {
      cache.Pin(node);
      if (auto listing = cache.Listing(node)) {
        most = std::max(most, cache.OpenDescriptors());
        for (const ListingEntry& e : listing->entries) seen[cache.HostPath(node)].emplace_back(dosnames::View(e.visible));
        for (const ListingEntry& e : listing->entries) {
          if (e.attribute & 0x10) walk(cache.Child(node, *listing, e));
        }
        EXPECT_GE(cache.Descriptor(node), 0);  // a searched folder is opened again when needed
        most = std::max(most, cache.OpenDescriptors());
      }
      cache.Unpin(node);
    };
    walk(root);
    EXPECT_EQ(seen, expected);
    EXPECT_LE(most, budget);
  }
}

TEST(FolderCache, DescriptorBudgetFollowsTheLimit) {
  struct Case {
    std::uint64_t limit;
    std::size_t folders;
    std::size_t readAhead;
  } cases[] = {
      {4, 2, 0},  {8, 3, 0},  {20, 15, 0}, {29, 12, 12},
      {64, 30, 29}, {1024, 1019 - ListingReadAhead::kMaxDescriptors, ListingReadAhead::kMaxDescriptors},
  };
  for (const Case& c : cases) {
    DescriptorBudget budget = BudgetForLimit(c.limit);
    EXPECT_EQ(budget.folders, c.folders) << c.limit;
    EXPECT_EQ(budget.readAhead, c.readAhead) << c.limit;
  }
}

}  // namespace
}  // namespace venko
