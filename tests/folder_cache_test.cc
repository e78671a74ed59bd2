#include "machine/folder_cache.h"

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
      if (e.attribute & 0x10) ListAll(cache, cache.Child(node, e, listing->HostView(e)), seen);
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

TEST(FolderCache, PinnedFoldersKeepTheirDescriptors) {
  testing::TempTree tree;
  for (int d = 0; d < 40; ++d) tree.Folder("d" + std::to_string(d));
  FolderCache cache;
  FolderNode* root = cache.AddRoot(tree.Root(), {});
  auto listing = cache.Listing(root);
  std::vector<FolderNode*> nodes;
  for (const ListingEntry& e : listing->entries) {
    nodes.push_back(cache.Child(root, e, listing->HostView(e)));
    cache.Pin(nodes.back());
    ASSERT_GE(cache.Descriptor(nodes.back()), 0);
  }
  for (FolderNode* node : nodes) EXPECT_GE(node->fd, 0);
  for (FolderNode* node : nodes) cache.Unpin(node);
  cache.Descriptor(root);
  EXPECT_LE(cache.OpenDescriptors(), FolderCache::kMaxIdleDescriptors + 1);
}

}  // namespace
}  // namespace venko
