// The folders of the drives as a tree of nodes, each holding its last listing and perhaps an
// open descriptor. Resolving a path goes down this tree through listings already held, so a
// walk never reads an ancestor again, and both passes of a walk over one folder share one
// listing. Folders are opened relative to their parent's descriptor.
//
// Bounds: at most kMaxCachedEntries listed entries are kept (least recently used listings of
// folders without an active search are dropped, and nodes left with nothing are removed);
// descriptors stay open while a search is active on their folder (pinned) plus up to
// kMaxIdleDescriptors recently used ones, and never more than the descriptor budget allows. When there are more, the oldest idle ones are
// closed together down to kKeptIdleDescriptors: descriptors opened one after the other have
// neighbouring numbers, so one close_range usually closes many and a walk pays far less
// than one close per folder.
//
// With read-ahead threads, a walk-like search (ReadAhead) has the sub-folders of a folder
// listed ahead in walk order (listing_read_ahead.h); a folder read for the first time takes
// its listing, and often its descriptor, from there. Whatever may change a folder (the
// program's changes, drops, forgetting) drops all that was read ahead.
#pragma once

#include <cstdint>
#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dos_view/descriptor_budget.h"
#include "dos_view/folder_listing.h"
#include "dos_view/listing_read_ahead.h"

namespace venko {

struct FolderRoot {
  std::string hostRoot;
  // Mount points below the root, relative to it ("mnt/usb"): folders on another file system,
  // shown as empty and never entered.
  std::unordered_set<std::string> foreign;
};

struct FolderNode {
  FolderNode* parent = nullptr;
  const FolderRoot* root = nullptr;
  std::string name;         // host name in the parent; "" for a drive root
  std::uint64_t inode = 0;  // d_ino from the parent's listing (a root: st_ino)
  std::map<std::string, std::unique_ptr<FolderNode>, std::less<>> children;

  std::shared_ptr<const FolderListing> listing;
  std::time_t readTime = 0;       // when the listing was read (host clock, seconds)
  std::uint32_t checkedEpoch = 0;  // the epoch in which the listing was last known current
  bool changed = false;           // the program changed the folder: read it again
  bool foreign = false;           // on another file system: shown empty

  int fd = -1;
  bool fdConsumed = false;  // getdents has read through fd: rewind before reading again
  int pins = 0;             // active searches on this folder
  std::uint64_t aheadSession = 0;  // the read-ahead session that has its sub-folders queued
  int listingReader = -1;          // the read-ahead worker that read the listing (-1: none)

  std::list<FolderNode*>::iterator listingPlace;
  std::list<FolderNode*>::iterator fdPlace;
};

class FolderCache {
 public:
  static constexpr std::size_t kMaxCachedEntries = 16384;
  static constexpr std::size_t kMaxIdleDescriptors = 40;
  static constexpr std::size_t kKeptIdleDescriptors = 8;
  // Idle descriptors closed in a batch wait for a read-ahead worker to close them, at most
  // this many at a time (beyond them the walk closes its own).
  static constexpr std::size_t kMaxClosing = 48;

  explicit FolderCache(std::size_t maxEntries = kMaxCachedEntries);
  ~FolderCache();
  FolderCache(const FolderCache&) = delete;
  FolderCache& operator=(const FolderCache&) = delete;

  FolderNode* AddRoot(std::string hostRoot, std::unordered_set<std::string> foreign);

  // The folder's listing, read when it is not held or may have changed; nullptr when the
  // folder cannot be opened or read (or is a drive root without read permission bits).
  std::shared_ptr<const FolderListing> Listing(FolderNode* node);
  // The node of a folder entry of `folder`'s listing.
  FolderNode* Child(FolderNode* folder, const FolderListing& listing, const ListingEntry& entry);
  // An open descriptor of the folder, or -1.
  int Descriptor(FolderNode* node);
  // The errno of the last Listing or Descriptor that failed: ENOENT or ENOTDIR for a folder
  // that is gone, EACCES for one that may not be read, EMFILE when descriptors ran out,
  // ENOMEDIUM for a drive root that is no listable medium.
  int LastError() const { return lastError_; }

  // A pinned folder keeps its descriptor (a search is active on it).
  void Pin(FolderNode* node) {
    if (node->pins++ == 0 && node->fd >= 0) --idleDescriptors_;
  }
  void Unpin(FolderNode* node);

  // The program changed the folder: its listing is read again at the next use, keeping the
  // visible names of the entries that stay.
  void Changed(FolderNode* node) {
    node->changed = true;
    ++generation_;
    ClearReadAhead();
  }
  // The folder was renamed, removed or its medium changed: everything held below it is
  // dropped (searches keep their snapshots).
  void Drop(FolderNode* node) {
    ClearReadAhead();
    DropTree(node);
  }
  // Something outside may have changed folders: each listing is checked once against its
  // folder's change time before it is used again.
  void ForgetAll() {
    ++epoch_;
    ++generation_;
    ClearReadAhead();
  }

  // The descriptors the cache and its read-ahead may hold (from the process's limit at
  // construction). Under a small budget the least recently used descriptors are closed,
  // those of searched folders too: a folder is opened again through its parent when it is
  // needed. Replaces the read-ahead there was, with the same threads.
  void SetDescriptorBudget(DescriptorBudget budget);
  // Worker threads for the read-ahead (0: none; none either without a read-ahead budget);
  // replaces the read-ahead there was.
  void SetReadAheadThreads(int threads);
  // The files whose details the read-ahead reads with their folders' listings (nullptr: none).
  void SetDetailsSelector(std::shared_ptr<const DetailsSelector> selector) {
    detailsSelector_ = std::move(selector);
    if (readAhead_) readAhead_->SetDetailsSelector(detailsSelector_);
  }
  // A walk is going through the folder (whose listing is held): its sub-folders that are not
  // held yet are listed ahead, unless they are queued already.
  void ReadAhead(FolderNode* node);
  // Descriptors held by the read-ahead (for tests of its bounds).
  std::size_t ReadAheadDescriptors() const { return readAhead_ ? readAhead_->HeldDescriptors() : 0; }
  void SettleReadAhead() const {
    if (readAhead_) readAhead_->Settle();
  }
  // Drops least recently used listings while more than the bound are held. Called at the
  // start of an operation, before it holds node pointers.
  void Trim();

  std::string HostPath(const FolderNode* node) const;
  // Changes whenever a path could lead elsewhere than before or a node of the held path went
  // away (changes, drops, forgetting, trimming that node): a path resolved at one generation
  // holds within it.
  std::uint64_t Generation() const { return generation_; }
  // The deepest node of the path resolved last. Its ancestors stay while it does (a node with
  // children is never pruned), so only its own pruning changes the generation; trimming other
  // folders, as every walk does, leaves the path resolved.
  void HoldPath(const FolderNode* deepest) { heldPath_ = deepest; }
  std::size_t CachedEntries() const { return cachedEntries_; }
  // Counts whatever may have changed a folder (the program's changes, drops, forgetting):
  // details read ahead before a change are not used after it.
  std::uint64_t Changes() const { return changes_; }
  std::size_t OpenDescriptors() const { return openFolders_.size(); }

 private:
  bool StillCurrent(FolderNode* node);
  std::shared_ptr<const FolderListing> Read(FolderNode* node);
  // The listing read ahead for a folder read for the first time; false when there is none.
  bool TakeReadAhead(FolderNode* node);
  void ClearReadAhead() {
    ++changes_;
    if (readAhead_) readAhead_->Clear();
  }
  // Its host path below its root, '/' between names ("" for a root), into pathScratch_.
  const std::string& RelativePath(const FolderNode* node);
  void AdoptDescriptor(FolderNode* node, int fd);
  // Opens with `open` after making room within the budget; when the process is out of
  // descriptors, closes the least recently used ones (never `keep`'s) until the open works
  // or none is left to close, and holds no more than that from then on.
  template <typename Open>
  int OpenWithRoom(const FolderNode* keep, Open open);
  // Closes the least recently used descriptor other than keep's; false when there is none.
  bool CloseOldest(const FolderNode* keep);
  void DropTree(FolderNode* node);
  void CheckChildren(FolderNode* node, const FolderListing& fresh);
  // `reader`: the read-ahead worker that read the new listing (-1: this thread).
  void SetListing(FolderNode* node, std::shared_ptr<const FolderListing> listing, int reader = -1);
  void CloseDescriptor(FolderNode* node);
  void CloseIdleDescriptors();
  // Removes nodes that hold nothing, from `node` upwards.
  void Prune(FolderNode* node);
  void NodeGoes(const FolderNode* node);  // a pruned node is about to be freed
  void PruneBelow(FolderNode* node);
  static bool HoldsNothing(const FolderNode* node);
  bool IsForeign(const FolderNode* node) const;

  std::size_t maxEntries_;
  std::vector<std::unique_ptr<FolderNode>> roots_;
  std::vector<std::unique_ptr<FolderRoot>> rootInfo_;
  std::list<FolderNode*> listed_;       // nodes with a listing, most recently used first
  std::list<FolderNode*> openFolders_;  // nodes with a descriptor, most recently used first
  std::size_t cachedEntries_ = 0;
  std::size_t idleDescriptors_ = 0;  // open and not pinned
  std::size_t maxDescriptors_;       // all held, pinned or not
  std::size_t maxIdle_ = kMaxIdleDescriptors;
  std::size_t keptIdle_ = kKeptIdleDescriptors;
  std::size_t readAheadDescriptors_ = 0;
  std::size_t closingRoom_ = 0;  // descriptors that may wait for the read-ahead to close them
  int readAheadThreads_ = 0;
  std::uint32_t epoch_ = 1;
  std::uint64_t generation_ = 0;
  const FolderNode* heldPath_ = nullptr;
  std::uint64_t changes_ = 0;
  int lastError_ = 0;
  std::vector<char> buffer_;
  std::shared_ptr<const FolderListing> empty_;
  std::unique_ptr<ListingReadAhead> readAhead_;
  std::shared_ptr<const DetailsSelector> detailsSelector_;
  std::string pathScratch_;
  std::vector<const FolderNode*> chainScratch_;
};

}  // namespace venko
