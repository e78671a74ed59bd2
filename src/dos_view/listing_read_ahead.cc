#include "dos_view/listing_read_ahead.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "machine/find_record.h"
#include "machine/dos_values.h"
#include "dos_view/close_descriptors.h"
#include "dos_view/folder_cache.h"

namespace venko {
namespace {

bool IsForeign(const FolderRoot* root, const std::string& path) {
  return !root->foreign.empty() && root->foreign.count(path) > 0;
}

bool SelectsAny(const DetailsSelector& selector, const FolderListing& listing) {
  return std::any_of(listing.entries.begin(), listing.entries.end(), [&selector](const ListingEntry& e) {
    return !(e.attribute & kAttrDirectory) && selector.Selects(e.visible.data());
  });
}

}  // namespace

int ReadAheadThreadsFor(unsigned processors) {
  // On one processor the walk lists its folders itself: a worker could only take turns with
  // it. Elsewhere a worker per processor, up to four: the workers spend most of their time in
  // the kernel on folder reads and stats while the walk writes, so as many as there are
  // processors keep it fed (measured on two, three and four processors against none and
  // against one more or one fewer: one worker alone on two processors falls behind the walk
  // and costs more in wake-ups than it saves); beyond four the walk's own thread and the
  // kernel's locks are what limit it, and more workers only contend.
  if (processors <= 1) return 0;
  return static_cast<int>(std::min(processors, 4u));
}

int DefaultReadAheadThreads() {
  // The processors this process may run on (taskset, a container's share), not all the
  // machine has: workers beyond them would only take turns with the walk.
  cpu_set_t allowed;
  unsigned hardware = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? static_cast<unsigned>(CPU_COUNT(&allowed))
                                                                          : std::thread::hardware_concurrency();
  return ReadAheadThreadsFor(hardware);
}

int ReadAheadThreadsFrom(const char* setting) {
  if (!setting || !*setting) return DefaultReadAheadThreads();
  char* end = nullptr;
  long n = std::strtol(setting, &end, 10);
  if (*end != '\0' || n < 0 || n > 64) return DefaultReadAheadThreads();
  return static_cast<int>(n);
}

// A descriptor of a folder, held while an item or the items of its sub-folders need it.
struct ListingReadAhead::Hold {
  int fd;
  std::size_t refs;
};

// A folder queued to be read: in the queue (a ring through the sentinel) in walk order.
struct ListingReadAhead::Item {
  Item* prev = this;
  Item* next = this;
  const FolderRoot* root = nullptr;
  std::string path;        // below the root, '/' between host names
  std::size_t nameAt = 0;  // where its own host name starts in path
  Hold* parent = nullptr;  // held for this item until it is opened
  Hold* own = nullptr;     // once ready
  State state = State::kPending;
  bool dropped = false;  // passed by while being read: the worker deletes it
  int maker = -1;        // the worker that made the item (-1: the consumer)
  int reader = -1;       // the worker that read its listing (-1: the consumer)
  bool childrenQueued = false;
  // Written by the reader without the lock, read only after Finish (or, for the parts of
  // its details, once they are published under the lock).
  int fd = -1;
  std::time_t readTime = 0;
  std::shared_ptr<const FolderListing> listing;
  FolderListing* building = nullptr;  // the listing, while the parts of its details are read

  // A big folder's details are read in parts by whichever workers are free: the entries
  // [nextPart, partsEnd) are not claimed yet, partsOut parts are being read. The worker that
  // ends the last part ends the item.
  std::size_t nextPart = 0;
  std::size_t partsEnd = 0;
  int partsOut = 0;
  bool anyDetails = false;
  std::shared_ptr<const DetailsSelector> partSelector;
  std::vector<Item*> children;  // queued once the item ends

  const char* Name() const { return path.c_str() + nameAt; }
};

ListingReadAhead::ListingReadAhead(int threads, std::size_t maxDescriptors)
    : threadCount_(std::max(threads, 0)),
      maxDescriptors_(std::min(maxDescriptors, kMaxDescriptors)),
      list_(std::make_unique<Item>()) {}

ListingReadAhead::~ListingReadAhead() {
  {
    std::lock_guard<SpinningMutex> lock(mutex_);
    stop_ = true;
  }
  workWake_.Wake(threadCount_);
  for (std::thread& t : threads_) t.join();
  std::vector<int> closing;
  closing.swap(closing_);
  for (Bin& bin : bins_) {
    for (Item* i : bin.items) delete i;
  }
  DropAll(closing);
  CloseDescriptors(closing);
}

void ListingReadAhead::StartThreads() {
  bins_.resize(static_cast<std::size_t>(threadCount_));
  for (int i = 0; i < threadCount_; ++i) {
    try {
      threads_.emplace_back([this, i] { Work(i); });
    } catch (const std::system_error&) {
      break;  // the system starts no more threads (a process limit): the walk goes on with these
    }
  }
  threadCount_ = static_cast<int>(threads_.size());
}

bool ListingReadAhead::CanStart() const {
  return inWindow_ < kWindow && holds_ < maxDescriptors_ && readyEntries_ < kMaxEntries;
}

ListingReadAhead::Item* ListingReadAhead::NextWork() const {
  // Only items being read, ready or failed come before the first pending one: a short scan.
  // The walk needs what comes first first: a part of a folder's details before a folder.
  // With parts waiting, the scan goes on past pending items that may not start yet.
  for (Item* i = list_->next; i != list_.get(); i = i->next) {
    if (i->nextPart < i->partsEnd) return i;
    if (i->state == State::kPending && (CanStart() || partsWaiting_ == 0)) return CanStart() ? i : nullptr;
  }
  return nullptr;
}

std::shared_ptr<const DetailsSelector> ListingReadAhead::StartReading(Item& item) {
  item.state = State::kReading;
  --pending_;
  ++reading_;
  ++inWindow_;
  ++holds_;
  return selector_;
}

void ListingReadAhead::Work(int self) {
  std::vector<char> buffer;
  std::vector<Item*> children;
  std::vector<int> closing;
  std::vector<int> handed;
  std::vector<std::shared_ptr<const FolderListing>> listings;
  std::vector<Item*> items;
  std::unique_lock<SpinningMutex> lock(mutex_);
  while (!stop_) {
    Bin& bin = bins_[static_cast<std::size_t>(self)];
    if (!closing_.empty() || !bin.listings.empty() || !bin.items.empty()) {
      // What the walk let go is closed and freed here, so that the walk's thread pays
      // neither the closes nor the frees of memory that workers took; each worker frees
      // what it took itself, as a free of another thread's memory waits on that thread's heap.
      handed.swap(closing_);
      listings.swap(bin.listings);
      items.swap(bin.items);
      garbageEntries_ -= bin.entries;
      bin.entries = 0;
      lock.unlock();
      CloseDescriptors(handed);
      listings.clear();
      for (Item* i : items) delete i;
      items.clear();
      lock.lock();
      continue;
    }
    Item* item = NextWork();
    if (!item) {
      ++sleeping_;
      std::uint32_t seen = workWake_.Seen();
      lock.unlock();
      workWake_.Sleep(seen);
      lock.lock();
      --sleeping_;
      if (wakesOwed_ > 0) --wakesOwed_;
      continue;
    }
    if (item->nextPart < item->partsEnd) {
      ReadPart(*item, lock, closing);
      continue;
    }
    std::shared_ptr<const DetailsSelector> selector = StartReading(*item);
    item->reader = self;
    // The walk wakes one worker for a batch; the others are woken by the workers, each one
    // that finds more to start than itself, so that the walk's thread pays one wake-up.
    const bool wakeAnother = pending_ > 0 && CanStart() && ClaimWakes(1) > 0;
    lock.unlock();
    if (wakeAnother) workWake_.Wake(1);
    const std::size_t shared = ReadItem(*item, buffer, children, selector.get(), self);
    lock.lock();
    if (shared > 0 && !item->dropped) {
      // The parts of its details go to whichever workers are free, this one too.
      const int others = PublishParts(*item, shared, std::move(selector), children);
      if (others > 0) {
        lock.unlock();
        workWake_.Wake(others);
        lock.lock();
      }
      continue;
    }
    selector.reset();
    Wake wake = Finish(item, children, closing);
    if (wake.consumer || wake.workers > 0 || !closing.empty()) {
      lock.unlock();
      Notify(wake);
      CloseDescriptors(closing);
      lock.lock();
    }
  }
}

int ListingReadAhead::PublishParts(Item& item, std::size_t entries, std::shared_ptr<const DetailsSelector> selector,
                                   std::vector<Item*>& children) {
  item.partsEnd = entries;
  ++partsWaiting_;
  item.partSelector = std::move(selector);
  item.children.swap(children);
  const std::size_t parts = (entries + kPartEntries - 1) / kPartEntries;
  return ClaimWakes(static_cast<int>(std::min<std::size_t>(parts - 1, kMaxQueued)));
}

void ListingReadAhead::ReadPart(Item& item, std::unique_lock<SpinningMutex>& lock, std::vector<int>& closing) {
  const std::size_t begin = item.nextPart;
  const std::size_t end = std::min(begin + kPartEntries, item.partsEnd);
  item.nextPart = end;
  if (end == item.partsEnd) --partsWaiting_;
  ++item.partsOut;
  lock.unlock();
  const bool any = ReadSelectedDetailsPart(item.fd, *item.partSelector, *item.building, item.building->details, begin, end);
  lock.lock();
  item.anyDetails |= any;
  --item.partsOut;
  if (item.partsOut > 0 || (item.nextPart < item.partsEnd && !item.dropped)) return;
  Wake wake = EndParts(&item, closing);
  if (wake.consumer || wake.workers > 0 || !closing.empty()) {
    lock.unlock();
    Notify(wake);
    CloseDescriptors(closing);
    lock.lock();
  }
}

ListingReadAhead::Wake ListingReadAhead::EndParts(Item* item, std::vector<int>& closing) {
  item->partSelector.reset();
  if (item->nextPart < item->partsEnd) --partsWaiting_;
  item->nextPart = item->partsEnd;
  // A folder of which the selector selects no file keeps no details, as when read whole.
  if (!item->anyDetails) std::vector<EntryDetails>().swap(item->building->details);
  item->building = nullptr;
  std::vector<Item*> children;
  children.swap(item->children);
  return Finish(item, children, closing);
}

void ListingReadAhead::Notify(Wake wake) {
  if (wake.consumer) readyWake_.Wake(1);
  if (wake.workers > 0) workWake_.Wake(wake.workers);
}

std::size_t ListingReadAhead::ReadItem(Item& item, std::vector<char>& buffer, std::vector<Item*>& children,
                                       const DetailsSelector* selector, int self) const {
  item.readTime = HostNow();
  // O_NOFOLLOW: a link put in place of a listed folder is not followed.
  int fd = openat(item.parent->fd, item.Name(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  auto listing = std::make_shared<FolderListing>();
  if (!ReadFolderListing(fd, nullptr, buffer, *listing)) {
    close(fd);
    return 0;
  }
  std::size_t shared = 0;
  if (selector && listing->entries.size() >= kShareEntries && SelectsAny(*selector, *listing)) {
    // Its details are read in parts, by this thread and whichever workers are free. Sized
    // only when a file is selected: a search for a few names in a huge folder holds none.
    listing->details.resize(listing->entries.size());
    listing->detailsRead = true;
    item.building = listing.get();
    shared = listing->entries.size();
  } else if (selector) {
    ReadSelectedDetails(fd, *selector, *listing);
  }
  // The sub-folders a walk enters: not hidden, not on another file system.
  for (const ListingEntry& e : listing->entries) {
    if ((e.attribute & (kAttrDirectory | kAttrHidden)) != kAttrDirectory) continue;
    auto child = std::make_unique<Item>();
    child->maker = self;
    child->root = item.root;
    child->path.reserve(item.path.size() + 1 + e.nameLength);
    child->path = item.path;
    if (!child->path.empty()) child->path.push_back('/');
    child->nameAt = child->path.size();
    child->path.append(listing->HostView(e));
    if (IsForeign(item.root, child->path)) continue;
    children.push_back(child.release());
  }
  item.fd = fd;
  item.listing = std::move(listing);
  return shared;
}

ListingReadAhead::Wake ListingReadAhead::Finish(Item* item, std::vector<Item*>& children, std::vector<int>& closing) {
  Release(item->parent, closing);
  item->parent = nullptr;
  --reading_;
  --inWindow_;
  if (item->dropped || item->fd < 0) {
    for (Item* c : children) delete c;
    children.clear();
    --holds_;
    if (item->fd >= 0) closing.push_back(item->fd);
    if (item->dropped) {
      delete item;
      return {};
    }
    item->state = State::kFailed;
    return {waitedFor_ == item, 0};
  }
  item->state = State::kReady;
  ++inWindow_;
  readyEntries_ += item->listing->entries.size();
  item->own = new Hold{item->fd, 1};
  item->fd = -1;
  std::size_t added = 0;
  if (pending_ + children.size() <= kMaxQueued) {
    // Depth-first: the sub-folders come right after their folder, before its later siblings.
    Item* at = item;
    for (Item* c : children) {
      c->parent = item->own;
      ++item->own->refs;
      InsertAfter(at, c);
      at = c;
    }
    added = children.size();
    pending_ += added;
    item->childrenQueued = true;
  } else {
    for (Item* c : children) delete c;
  }
  children.clear();
  if (waitedFor_ == item) return {true, 0};
  // More work than this worker takes on next: one sleeping worker more may start.
  if (added > 1 && CanStart() && ClaimWakes(1) > 0) return {false, 1};
  return {};
}

void ListingReadAhead::Release(Hold* hold, std::vector<int>& closing) {
  if (!hold || --hold->refs > 0) return;
  closing.push_back(hold->fd);
  delete hold;
  --holds_;
}

void ListingReadAhead::Unlink(Item* item) {
  item->prev->next = item->next;
  item->next->prev = item->prev;
  item->prev = item->next = item;
}

void ListingReadAhead::InsertAfter(Item* at, Item* item) {
  item->prev = at;
  item->next = at->next;
  at->next->prev = item;
  at->next = item;
}

void ListingReadAhead::Drop(Item* item, std::vector<int>& closing) {
  Unlink(item);
  switch (item->state) {
    case State::kPending:
      --pending_;
      Release(item->parent, closing);
      delete item;
      break;
    case State::kReading:
      item->dropped = true;
      // Its details read in parts, none being read now: no worker would end it.
      if (item->partsEnd > 0 && item->partsOut == 0) EndParts(item, closing);
      break;
    case State::kReady:
      --inWindow_;
      readyEntries_ -= item->listing->entries.size();
      Release(item->own, closing);
      delete item;
      break;
    case State::kFailed:
      delete item;
      break;
  }
}

void ListingReadAhead::DropAll(std::vector<int>& closing) {
  while (list_->next != list_.get()) Drop(list_->next, closing);
}

int ListingReadAhead::ClaimWakes(int wanted) {
  const int unclaimed = sleeping_ - wakesOwed_;
  const int n = std::max(0, std::min(wanted, unclaimed));
  wakesOwed_ += n;
  return n;
}

int ListingReadAhead::WorkersToWake() {
  if (partsWaiting_ > 0) return ClaimWakes(1);
  if (sleeping_ == 0 || pending_ == 0 || !CanStart()) return 0;
  // Workers sleep until a batch fits; one is woken for it, and it wakes the others it needs
  // (Work): one wake-up of the walk's serves many folders.
  std::size_t room = kWindow - inWindow_;
  if (room < kWakeRoom && inWindow_ > 0) return 0;
  return ClaimWakes(1);
}

std::uint64_t ListingReadAhead::Start(const FolderRoot* root, std::string_view path, int fd,
                                      const std::vector<std::string_view>& children) {
  std::vector<Item*> items;
  std::size_t count = std::min(children.size(), kMaxQueued);
  for (std::size_t i = 0; i < count; ++i) {
    auto item = std::make_unique<Item>();
    item->root = root;
    item->path.assign(path);
    if (!item->path.empty()) item->path.push_back('/');
    item->nameAt = item->path.size();
    item->path.append(children[i]);
    items.push_back(item.release());
  }
  int copy = items.empty() || threadCount_ == 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 0);
  std::vector<int> closing;
  Wake wake;
  std::unique_lock<SpinningMutex> lock(mutex_);
  DropAll(closing);
  ++session_;
  root_ = root;
  if (copy >= 0) {
    Hold* hold = new Hold{copy, items.size()};
    ++holds_;
    for (Item* item : items) {
      item->parent = hold;
      InsertAfter(list_->prev, item);
    }
    pending_ += items.size();
    if (threads_.empty()) {
      StartThreads();
    } else {
      wake.workers = ClaimWakes(sleeping_);
    }
  } else {
    for (Item* item : items) delete item;
  }
  std::uint64_t session = session_;
  lock.unlock();
  Notify(wake);
  CloseDescriptors(closing);
  return session;
}

void ListingReadAhead::Clear() {
  std::vector<int> closing;
  {
    std::lock_guard<SpinningMutex> lock(mutex_);
    DropAll(closing);
    ++session_;
    root_ = nullptr;
  }
  CloseDescriptors(closing);
}

void ListingReadAhead::SetDetailsSelector(std::shared_ptr<const DetailsSelector> selector) {
  {
    std::lock_guard<SpinningMutex> lock(mutex_);
    selector_.swap(selector);
  }
  Clear();
}

bool ListingReadAhead::Take(const FolderRoot* root, std::string_view path, Taken& out) {
  std::vector<int> closing;
  Wake wake;
  std::unique_lock<SpinningMutex> lock(mutex_);
  if (root != root_) return false;
  Item* found = nullptr;
  for (Item* i = list_->next; i != list_.get() && !found; i = i->next) {
    if (i->path == path) found = i;
  }
  if (!found) return false;
  // The walk has gone past everything queued before it.
  while (list_->next != found) Drop(list_->next, closing);
  if (found->state == State::kPending) {
    // No worker got to it: read it here, as a worker would (its sub-folders get queued).
    std::shared_ptr<const DetailsSelector> selector = StartReading(*found);
    lock.unlock();
    std::vector<Item*> children;
    const std::size_t shared = ReadItem(*found, consumerBuffer_, children, selector.get(), -1);
    lock.lock();
    if (shared > 0) {
      // Its details are read in parts below, here and by the workers woken for them.
      PublishParts(*found, shared, std::move(selector), children);
    } else {
      wake.workers = Finish(found, children, closing).workers;
    }
  }
  bool helpersWoken = false;
  while (found->state == State::kReading) {
    if (found->nextPart < found->partsEnd) {
      // Rather than wait, the walk reads parts of the folder's details itself, beside the
      // workers that sleep now.
      const std::size_t parts = (found->partsEnd - found->nextPart + kPartEntries - 1) / kPartEntries;
      const int helpers = helpersWoken ? 0 : ClaimWakes(static_cast<int>(std::min<std::size_t>(parts - 1, kMaxQueued)));
      if (!helpersWoken && helpers > 0) {
        helpersWoken = true;
        lock.unlock();
        workWake_.Wake(helpers);
        lock.lock();
        continue;
      }
      ReadPart(*found, lock, closing);
      continue;
    }
    waitedFor_ = found;
    std::uint32_t seen = readyWake_.Seen();
    lock.unlock();
    readyWake_.Sleep(seen);
    lock.lock();
    waitedFor_ = nullptr;
  }
  waitedFor_ = nullptr;
  const bool ready = found->state == State::kReady;
  if (ready) {
    out.listing = std::move(found->listing);
    out.readTime = found->readTime;
    out.childrenQueued = found->childrenQueued;
    out.reader = found->reader;
    --inWindow_;
    readyEntries_ -= out.listing->entries.size();
    if (found->own->refs == 1) {
      // No sub-folder still to be opened through it: the descriptor changes hands.
      out.fd = found->own->fd;
      delete found->own;
      --holds_;
    } else {
      --found->own->refs;
      out.fd = -1;
    }
  }
  Unlink(found);
  if (wake.workers == 0) wake.workers = WorkersToWake();
  // The worker that made the item (all but the folders queued by Start) frees it.
  const bool freedHere = found->maker < 0 || bins_[static_cast<std::size_t>(found->maker)].items.size() >= kMaxGarbage;
  if (!freedHere) bins_[static_cast<std::size_t>(found->maker)].items.push_back(found);
  lock.unlock();
  if (freedHere) delete found;
  Notify(wake);
  CloseDescriptors(closing);
  return ready;
}

void ListingReadAhead::FreeLater(std::shared_ptr<const FolderListing> listing, int reader) {
  if (reader < 0 || reader >= threadCount_ || !listing) return;
  const std::size_t entries = listing->entries.size();
  std::lock_guard<SpinningMutex> lock(mutex_);
  if (stop_ || static_cast<std::size_t>(reader) >= bins_.size()) return;
  Bin& bin = bins_[static_cast<std::size_t>(reader)];
  if (bin.listings.size() >= kMaxGarbage || garbageEntries_ + entries > kMaxEntries) return;
  garbageEntries_ += entries;
  bin.entries += entries;
  bin.listings.push_back(std::move(listing));
}  // else freed here, once the lock is let go

bool ListingReadAhead::CloseLater(std::vector<int>& fds, std::size_t most) {
  if (threadCount_ == 0 || fds.empty()) return false;
  std::lock_guard<SpinningMutex> lock(mutex_);
  if (threads_.empty() || stop_ || closing_.size() + fds.size() > most) return false;
  closing_.insert(closing_.end(), fds.begin(), fds.end());
  fds.clear();
  return true;
}

std::size_t ListingReadAhead::HeldDescriptors() const {
  std::lock_guard<SpinningMutex> lock(mutex_);
  return holds_;
}

void ListingReadAhead::Settle() {
  while (true) {
    {
      std::unique_lock<SpinningMutex> lock(mutex_);
      if (!closing_.empty()) {
        std::vector<int> closing;
        closing.swap(closing_);
        lock.unlock();
        CloseDescriptors(closing);
        continue;
      }
      // Workers all asleep with room left wait for the consumer to make more room.
      if (reading_ == 0 && (pending_ == 0 || !CanStart() || sleeping_ == threadCount_)) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace venko
