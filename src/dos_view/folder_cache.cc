#include "dos_view/folder_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "dos_view/close_descriptors.h"
#include "machine/dos_values.h"
#include "machine/find_record.h"

namespace venko {
namespace {

// The folder changed after (or too close to) the moment its listing was read. The change
// time covers renames into place and time stamps set back; the margin covers file systems
// that keep seconds or two-second steps and a clock that runs a tick behind.
bool ChangedSince(const struct stat& st, std::time_t readTime) { return st.st_ctim.tv_sec + 2 >= readTime; }

}  // namespace

FolderCache::FolderCache(std::size_t maxEntries)
    : maxEntries_(maxEntries), empty_(std::make_shared<const FolderListing>()) {
  SetDescriptorBudget(ProcessDescriptorBudget());
}

void FolderCache::SetDescriptorBudget(DescriptorBudget budget) {
  // Descriptors handed to the read-ahead to be closed stay open a moment longer: their room
  // is kept out of the folders' share, when that share has it to spare.
  closingRoom_ = budget.readAhead > 0 && budget.folders >= kMaxIdleDescriptors + 2 * kMaxClosing ? kMaxClosing : 0;
  maxDescriptors_ = std::max(budget.folders - closingRoom_, kFewestFolderDescriptors);
  maxIdle_ = std::min(kMaxIdleDescriptors, maxDescriptors_);
  keptIdle_ = std::min(kKeptIdleDescriptors, maxIdle_ / 2);
  readAheadDescriptors_ = budget.readAhead;
  SetReadAheadThreads(readAheadThreads_);
  while (openFolders_.size() > maxDescriptors_ && CloseOldest(nullptr)) {
  }
}

FolderCache::~FolderCache() {
  readAhead_.reset();  // joins the workers before the roots they read go
  std::vector<int> fds;
  for (FolderNode* node : openFolders_) fds.push_back(node->fd);
  CloseDescriptors(fds);
}

FolderNode* FolderCache::AddRoot(std::string hostRoot, std::unordered_set<std::string> foreign) {
  auto info = std::make_unique<FolderRoot>();
  info->hostRoot = std::move(hostRoot);
  info->foreign = std::move(foreign);
  auto node = std::make_unique<FolderNode>();
  node->root = info.get();
  node->listingPlace = listed_.end();
  node->fdPlace = openFolders_.end();
  rootInfo_.push_back(std::move(info));
  roots_.push_back(std::move(node));
  return roots_.back().get();
}

std::shared_ptr<const FolderListing> FolderCache::Listing(FolderNode* node) {
  if (node->foreign) return empty_;
  if (node->listing && !node->changed && (node->checkedEpoch == epoch_ || StillCurrent(node))) {
    node->checkedEpoch = epoch_;
    listed_.splice(listed_.begin(), listed_, node->listingPlace);
    return node->listing;
  }
  return Read(node);
}

bool FolderCache::StillCurrent(FolderNode* node) {
  struct stat st;
  bool found;
  if (!node->parent) {
    found = stat(node->root->hostRoot.c_str(), &st) == 0;
  } else {
    int parentFd = Descriptor(node->parent);
    found = parentFd >= 0 && fstatat(parentFd, node->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  }
  if (found && S_ISDIR(st.st_mode) && !ChangedSince(st, node->readTime)) return true;
  // Changed, or perhaps another folder now: its descriptor may point at the old one.
  CloseDescriptor(node);
  return false;
}

std::shared_ptr<const FolderListing> FolderCache::Read(FolderNode* node) {
  // Read ahead only for a folder read for the first time: a folder read again keeps the
  // visible names it gave before, which a worker does not know.
  if (readAhead_ && node->parent && !node->listing && TakeReadAhead(node)) return node->listing;
  std::time_t start = HostNow();
  int fd = Descriptor(node);
  if (fd < 0) {
    SetListing(node, nullptr);
    return nullptr;
  }
  if (node->fdConsumed) lseek(fd, 0, SEEK_SET);
  node->fdConsumed = true;
  if (!node->parent) {
    // A drive root without read permission bits is no listable medium, even for root (one
    // fstat per drive). Below the root the host decides: the walk pays no stat per folder,
    // and a folder the user may not read fails to open.
    struct stat st;
    if (fstat(fd, &st) != 0 || (st.st_mode & 0444) == 0) {
      lastError_ = ENOMEDIUM;
      SetListing(node, nullptr);
      return nullptr;
    }
    node->inode = st.st_ino;
  }
  auto fresh = std::make_shared<FolderListing>();
  if (!ReadFolderListing(fd, node->listing.get(), buffer_, *fresh)) {
    lastError_ = errno;
    SetListing(node, nullptr);
    return nullptr;
  }
  // A folder of many thousand entries read here has its selected files' details read at
  // once, shared with as many threads as the read-ahead has: one stat each on this thread
  // would take most of the walk's time in such a folder.
  if (readAhead_ && detailsSelector_ && fresh->entries.size() >= kSharedDetailsEntries) {
    ReadSelectedDetails(fd, *detailsSelector_, *fresh, readAheadThreads_);
  }
  CheckChildren(node, *fresh);
  node->readTime = start;
  node->changed = false;
  node->checkedEpoch = epoch_;
  SetListing(node, std::move(fresh));
  return node->listing;
}

bool FolderCache::TakeReadAhead(FolderNode* node) {
  ListingReadAhead::Taken taken;
  if (!readAhead_->Take(node->root, RelativePath(node), taken)) return false;
  if (node->fd < 0 && taken.fd >= 0) {
    AdoptDescriptor(node, taken.fd);
  } else if (taken.fd >= 0) {
    close(taken.fd);
  }
  CheckChildren(node, *taken.listing);
  node->readTime = taken.readTime;
  node->changed = false;
  node->checkedEpoch = epoch_;
  if (taken.childrenQueued) node->aheadSession = readAhead_->Session();
  SetListing(node, std::move(taken.listing), taken.reader);
  return true;
}

void FolderCache::SetReadAheadThreads(int threads) {
  readAhead_.reset();
  readAheadThreads_ = threads;
  if (threads > 0 && readAheadDescriptors_ > 0) {
    readAhead_ = std::make_unique<ListingReadAhead>(threads, readAheadDescriptors_);
    if (detailsSelector_) readAhead_->SetDetailsSelector(detailsSelector_);
  }
}

void FolderCache::ReadAhead(FolderNode* node) {
  if (!readAhead_ || node->foreign || !node->listing || node->aheadSession == readAhead_->Session()) return;
  std::vector<std::string_view> children;
  for (const ListingEntry& e : node->listing->entries) {
    if ((e.attribute & (kAttrDirectory | kAttrHidden)) != kAttrDirectory) continue;  // what a walk enters
    std::string_view host = node->listing->HostView(e);
    auto it = node->children.find(host);
    if (it != node->children.end() && (it->second->listing || it->second->foreign)) continue;
    if (!node->root->foreign.empty()) {
      std::string path = RelativePath(node);
      if (!path.empty()) path.push_back('/');
      path.append(host);
      if (node->root->foreign.count(path)) continue;
    }
    children.push_back(host);
  }
  if (children.empty()) return;
  int fd = Descriptor(node);
  if (fd < 0) return;
  node->aheadSession = readAhead_->Start(node->root, RelativePath(node), fd, children);
}

const std::string& FolderCache::RelativePath(const FolderNode* node) {
  chainScratch_.clear();
  for (const FolderNode* n = node; n->parent; n = n->parent) chainScratch_.push_back(n);
  pathScratch_.clear();
  for (auto it = chainScratch_.rbegin(); it != chainScratch_.rend(); ++it) {
    if (!pathScratch_.empty()) pathScratch_.push_back('/');
    pathScratch_.append((*it)->name);
  }
  return pathScratch_;
}

void FolderCache::AdoptDescriptor(FolderNode* node, int fd) {
  while (openFolders_.size() >= maxDescriptors_ && CloseOldest(node)) {
  }
  node->fd = fd;
  node->fdConsumed = true;  // read through by getdents
  if (node->pins == 0) ++idleDescriptors_;
  openFolders_.push_front(node);
  node->fdPlace = openFolders_.begin();
  CloseIdleDescriptors();
}

void FolderCache::CheckChildren(FolderNode* node, const FolderListing& fresh) {
  for (auto& [name, child] : node->children) {
    const ListingEntry* e = fresh.FindHost(name);
    std::uint64_t inode = e ? fresh.FolderInode(*e) : 0;
    if (inode != child->inode || inode == 0) {
      Drop(child.get());
      child->inode = inode;
    }
  }
}

void FolderCache::SetListing(FolderNode* node, std::shared_ptr<const FolderListing> listing, int reader) {
  if (node->listing) {
    cachedEntries_ -= node->listing->entries.size();
    listed_.erase(node->listingPlace);
    node->listingPlace = listed_.end();
    // Most listings were read by a worker: that worker frees them too.
    if (readAhead_) readAhead_->FreeLater(std::move(node->listing), node->listingReader);
  }
  node->listingReader = reader;
  node->listing = std::move(listing);
  if (node->listing) {
    cachedEntries_ += node->listing->entries.size();
    listed_.push_front(node);
    node->listingPlace = listed_.begin();
  }
}

FolderNode* FolderCache::Child(FolderNode* folder, const FolderListing& listing, const ListingEntry& entry) {
  const std::string_view hostName = listing.HostView(entry);
  const std::uint64_t inode = listing.FolderInode(entry);
  auto it = folder->children.find(hostName);
  if (it != folder->children.end()) {
    FolderNode* child = it->second.get();
    if (child->inode != inode) {
      Drop(child);
      child->inode = inode;
    }
    return child;
  }
  auto child = std::make_unique<FolderNode>();
  child->parent = folder;
  child->root = folder->root;
  child->name.assign(hostName);
  child->inode = inode;
  child->listingPlace = listed_.end();
  child->fdPlace = openFolders_.end();
  FolderNode* raw = child.get();
  folder->children.emplace(raw->name, std::move(child));
  raw->foreign = IsForeign(raw);
  return raw;
}

bool FolderCache::IsForeign(const FolderNode* node) const {
  if (node->root->foreign.empty()) return false;
  std::string relative;
  for (const FolderNode* n = node; n->parent; n = n->parent) {
    relative.insert(0, n->name);
    if (n->parent->parent) relative.insert(0, 1, '/');
  }
  return node->root->foreign.count(relative) > 0;
}

int FolderCache::Descriptor(FolderNode* node) {
  if (node->fd >= 0) {
    openFolders_.splice(openFolders_.begin(), openFolders_, node->fdPlace);
    return node->fd;
  }
  int fd;
  if (!node->parent) {
    fd = OpenWithRoom(nullptr, [&] { return open(node->root->hostRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  } else {
    int parentFd = Descriptor(node->parent);
    if (parentFd < 0) return -1;
    // O_NOFOLLOW: a link put in place of a listed folder is not followed.
    fd = OpenWithRoom(node->parent, [&] {
      return openat(parentFd, node->name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    });
  }
  if (fd < 0) {
    // A link put in place of the folder (ELOOP) leaves no folder there either.
    lastError_ = errno == ELOOP ? ENOTDIR : errno;
    return -1;
  }
  node->fd = fd;
  node->fdConsumed = false;
  if (node->pins == 0) ++idleDescriptors_;
  openFolders_.push_front(node);
  node->fdPlace = openFolders_.begin();
  CloseIdleDescriptors();
  return fd;
}

template <typename Open>
int FolderCache::OpenWithRoom(const FolderNode* keep, Open open) {
  while (openFolders_.size() >= maxDescriptors_ && CloseOldest(keep)) {
  }
  int fd = open();
  bool ranOut = false;
  while (fd < 0 && (errno == EMFILE || errno == ENFILE) && CloseOldest(keep)) {
    ranOut = true;
    fd = open();
  }
  // Others hold more descriptors than the limit let us expect: hold no more than now, and
  // close what is let go at once.
  if (ranOut && fd >= 0) {
    maxDescriptors_ = std::max(openFolders_.size() + 1, kFewestFolderDescriptors);
    closingRoom_ = 0;
  }
  return fd;
}

bool FolderCache::CloseOldest(const FolderNode* keep) {
  for (auto it = openFolders_.end(); it != openFolders_.begin();) {
    FolderNode* node = *--it;
    if (node == keep) continue;
    // A searched folder's listing stays; only its descriptor goes.
    CloseDescriptor(node);
    return true;
  }
  return false;
}

void FolderCache::Unpin(FolderNode* node) {
  if (--node->pins == 0 && node->fd >= 0) {
    ++idleDescriptors_;
    CloseIdleDescriptors();
  }
}

void FolderCache::CloseDescriptor(FolderNode* node) {
  if (node->fd < 0) return;
  close(node->fd);
  node->fd = -1;
  if (node->pins == 0) --idleDescriptors_;
  openFolders_.erase(node->fdPlace);
  node->fdPlace = openFolders_.end();
}

void FolderCache::CloseIdleDescriptors() {
  if (idleDescriptors_ <= maxIdle_) return;
  std::vector<int> closing;
  for (auto it = openFolders_.end(); it != openFolders_.begin() && idleDescriptors_ > keptIdle_;) {
    FolderNode* node = *--it;
    if (node->pins > 0) continue;
    closing.push_back(node->fd);
    node->fd = -1;
    it = openFolders_.erase(it);
    node->fdPlace = openFolders_.end();
    --idleDescriptors_;
  }
  if (!readAhead_ || closingRoom_ == 0 || !readAhead_->CloseLater(closing, closingRoom_)) CloseDescriptors(closing);
}

void FolderCache::DropTree(FolderNode* node) {
  ++generation_;
  CloseDescriptor(node);
  SetListing(node, nullptr);
  node->changed = false;
  for (auto& [name, child] : node->children) DropTree(child.get());
}

void FolderCache::Trim() {
  // From the least recently used end; `it` is the element after the one looked at, and
  // stays valid because only that one (and nodes without listings) are removed. The most
  // recently used listing stays, even when it alone is over the bound: it is the folder
  // being walked (a folder of more entries than the bound would be read again at once).
  auto it = listed_.end();
  while (cachedEntries_ > maxEntries_ && it != listed_.begin()) {
    auto current = std::prev(it);
    FolderNode* node = *current;
    if (node->pins > 0 || current == listed_.begin()) {
      it = current;
      continue;
    }
    SetListing(node, nullptr);
    Prune(node);
  }
}

bool FolderCache::HoldsNothing(const FolderNode* node) {
  return node->parent && !node->listing && node->children.empty() && node->pins == 0;
}

void FolderCache::PruneBelow(FolderNode* node) {
  for (auto it = node->children.begin(); it != node->children.end();) {
    FolderNode* child = it->second.get();
    PruneBelow(child);
    if (HoldsNothing(child)) {
      CloseDescriptor(child);
      NodeGoes(child);
      it = node->children.erase(it);
    } else {
      ++it;
    }
  }
}

void FolderCache::NodeGoes(const FolderNode* node) {
  if (node != heldPath_) return;
  heldPath_ = nullptr;
  ++generation_;
}

void FolderCache::Prune(FolderNode* node) {
  // Children left with nothing go first; then the node itself and its ancestors while they
  // hold nothing either. Drive roots stay. Only the held path's node going changes the
  // generation: a listing let go leaves every path leading where it did.
  PruneBelow(node);
  while (HoldsNothing(node)) {
    FolderNode* parent = node->parent;
    CloseDescriptor(node);
    NodeGoes(node);
    parent->children.erase(parent->children.find(node->name));
    node = parent;
  }
}

std::string FolderCache::HostPath(const FolderNode* node) const {
  std::string relative;
  for (const FolderNode* n = node; n->parent; n = n->parent) {
    relative.insert(0, n->name);
    relative.insert(0, 1, '/');
  }
  const std::string& root = node->root->hostRoot;
  if (relative.empty()) return root;
  return root == "/" ? relative : root + relative;
}

}  // namespace venko
