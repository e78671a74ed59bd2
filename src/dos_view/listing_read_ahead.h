// Folder listings read ahead of a walk by worker threads. A walk enters folders depth-first
// in the order of the visible names; the workers list the folders it will enter next in that
// same order, each with openat relative to its parent's descriptor and getdents64, into the
// same immutable FolderListing snapshots that the cache holds. The consumer (the thread that
// owns the FolderCache) takes a listing when it is ready, waits for it while a worker reads
// it, or reads it itself when no worker has started on it.
//
// Everything here belongs to this object: the queued folders, the listings read and the
// descriptors they hold. A descriptor that a worker may still use to open a sub-folder is
// never handed over; the listing is then taken without it and the consumer opens the folder
// itself when it needs it.
//
// Bounds, on any tree: at most kWindow folders read (or being read) and not yet taken, at
// most kMaxDescriptors descriptors held (fewer under a low descriptor limit), at most kMaxEntries entries in listings held, at
// most kMaxQueued folders waiting. A sleeping worker is woken only when the window has room
// for a batch again, and the consumer only when it waits, so a walk pays no futex per folder.
//
// The consumer's thread is the walk's, which also writes what it finds: the workers take
// from it what they can. A big folder's details are read in parts by the workers that are
// free (and by the consumer when it would otherwise wait for them); the descriptors and the
// listings the consumer lets go are closed and freed by a worker, and memory a worker took is
// then freed by a worker too.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dos_view/folder_listing.h"
#include "dos_view/futex_sync.h"

namespace venko {

struct FolderRoot;

// The worker threads a read-ahead gets on so many processors: none on one, else one per
// processor up to four.
int ReadAheadThreadsFor(unsigned processors);
// The worker threads a read-ahead gets by default: ReadAheadThreadsFor the processors the
// process may run on.
int DefaultReadAheadThreads();
// The worker count a setting asks for ("0" switches the read-ahead off); the default when
// the setting is missing or not a number from 0 to 64.
int ReadAheadThreadsFrom(const char* setting);

class ListingReadAhead {
 public:
  static constexpr std::size_t kWindow = 48;
  static constexpr std::size_t kMaxDescriptors = 56;
  static constexpr std::size_t kMaxEntries = 16384;
  static constexpr std::size_t kMaxQueued = 8192;
  static constexpr std::size_t kWakeRoom = 24;
  static constexpr std::size_t kMaxGarbage = 64;
  // A folder of this many entries or more has its details read in parts of kPartEntries
  // entries, by several workers at once.
  static constexpr std::size_t kShareEntries = 2048;
  static constexpr std::size_t kPartEntries = 1024;

  // At most maxDescriptors descriptors are held (kMaxDescriptors at most).
  explicit ListingReadAhead(int threads, std::size_t maxDescriptors = kMaxDescriptors);
  ~ListingReadAhead();  // stops the workers and joins them
  ListingReadAhead(const ListingReadAhead&) = delete;
  ListingReadAhead& operator=(const ListingReadAhead&) = delete;

  // A new sequence, replacing what was queued: the sub-folders `children` (host names, in the
  // order the walk enters them) of the folder at `path` below `root` ("" for the root itself,
  // '/' between names), which is open at `fd` (the caller's: a duplicate is kept while
  // needed). Returns the new session.
  std::uint64_t Start(const FolderRoot* root, std::string_view path, int fd,
                      const std::vector<std::string_view>& children);
  // Drops everything queued or read ahead (a folder may have changed); a new session.
  void Clear();
  // The files whose details are read with their folder's listing from now on (nullptr:
  // none); drops what was read ahead before.
  void SetDetailsSelector(std::shared_ptr<const DetailsSelector> selector);
  // Changes with every Start and Clear. Only the consumer calls Start, Clear and Take.
  std::uint64_t Session() const { return session_; }

  struct Taken {
    std::shared_ptr<const FolderListing> listing;
    int fd = -1;  // now the caller's; -1: the caller opens the folder when it needs it
    std::time_t readTime = 0;  // when the reading started (host clock, seconds)
    bool childrenQueued = false;  // its sub-folders are queued in this session
    int reader = -1;  // the worker that read it, for FreeLater (-1: the caller's own thread)
  };
  // The listing of the folder at `path` below `root` when it is queued; false when it is not
  // (or could not be read): the caller reads it itself. Folders queued before it are passed
  // by and dropped.
  bool Take(const FolderRoot* root, std::string_view path, Taken& out);

  // Descriptors of the consumer's that it does not use any more, for a worker to close
  // (a close costs the walk's thread more than the bookkeeping): false, with nothing
  // taken, when there are no workers or more than `most` would then wait to be closed.
  bool CloseLater(std::vector<int>& fds, std::size_t most);
  // A listing the consumer lets go, freed by the worker that read it (Taken::reader): to free
  // what another thread took costs a lock of that thread's heap, and often a wait on it.
  // Freed at once when the consumer read it, or more than kMaxGarbage listings (or kMaxEntries
  // entries) wait already.
  void FreeLater(std::shared_ptr<const FolderListing> listing, int reader);

  // For tests: the descriptors held, and a wait until the workers have read all they may
  // read for now (nothing being read; nothing queued, or no room), with every descriptor
  // handed over to be closed closed.
  std::size_t HeldDescriptors() const;
  void Settle();

 private:
  struct Hold;
  struct Item;
  enum class State { kPending, kReading, kReady, kFailed };

  void StartThreads();
  void Work(int self);
  bool CanStart() const;
  // The first part of a folder's details not claimed yet, or the first item to start when
  // one may start: whichever comes first in walk order.
  Item* NextWork() const;
  // Reads an item without the lock (its parent's descriptor is held for it), making its
  // sub-folders' items. A big folder of which the selector selects files has its details
  // left to be read in parts: gives the count of its entries then, else 0.
  // `self` is the reading worker's number (-1: the consumer).
  std::size_t ReadItem(Item& item, std::vector<char>& buffer, std::vector<Item*>& children,
                       const DetailsSelector* selector, int self) const;
  // With the lock: the item's details are to be read in parts from now on, its sub-folders
  // queued when they are done. Gives the sleeping workers worth waking for them.
  int PublishParts(Item& item, std::size_t entries, std::shared_ptr<const DetailsSelector> selector,
                   std::vector<Item*>& children);
  // With the lock held in `lock`: claims a part of an item's details, reads it without the
  // lock, and ends the item when that was the last part.
  void ReadPart(Item& item, std::unique_lock<SpinningMutex>& lock, std::vector<int>& closing);
  // With the lock: a pending item becomes one being read; gives the details selector to read
  // it with, kept alive while it is used even when a new one replaces it meanwhile.
  std::shared_ptr<const DetailsSelector> StartReading(Item& item);
  // With the lock: the result of ReadItem takes its place.
  // Whom a change under the lock should wake, once the lock is let go.
  struct Wake {
    bool consumer = false;
    int workers = 0;
  };
  Wake Finish(Item* item, std::vector<Item*>& children, std::vector<int>& closing);
  // With the lock: an item whose details were read in parts is finished.
  Wake EndParts(Item* item, std::vector<int>& closing);
  void Notify(Wake wake);
  void Release(Hold* hold, std::vector<int>& closing);
  void Drop(Item* item, std::vector<int>& closing);
  void Unlink(Item* item);
  void InsertAfter(Item* at, Item* item);
  // With the lock: the sleeping workers to wake (claimed, see wakesOwed_).
  int WorkersToWake();
  // With the lock: up to `wanted` of the sleeping workers that no wake is owed to yet, claimed
  // for a wake the caller then gives: several threads never wake one sleeper each.
  int ClaimWakes(int wanted);
  void DropAll(std::vector<int>& closing);

  int threadCount_;  // asked for; once started, those the system gave (read by the walk's thread only)
  const std::size_t maxDescriptors_;
  std::vector<std::thread> threads_;
  mutable SpinningMutex mutex_;
  WakeCount workWake_;   // workers sleep here for work or room
  WakeCount readyWake_;  // the consumer sleeps here for an item being read

  // All below under mutex_, except session_ (the consumer's alone).
  std::unique_ptr<Item> list_;  // sentinel of the queue, in walk order
  const FolderRoot* root_ = nullptr;
  std::size_t inWindow_ = 0;      // items being read or ready, not yet taken
  std::size_t holds_ = 0;         // descriptors held (or being opened)
  std::size_t readyEntries_ = 0;  // entries in ready listings
  std::size_t pending_ = 0;       // items not started
  std::size_t reading_ = 0;       // items being read
  std::size_t partsWaiting_ = 0;  // items with parts of their details not claimed yet
  int sleeping_ = 0;
  int wakesOwed_ = 0;  // wakes given or about to be given to sleepers that have not woken yet
  const Item* waitedFor_ = nullptr;
  std::shared_ptr<const DetailsSelector> selector_;
  // Handed over by the consumer (CloseLater, FreeLater, Take), for the next worker free to
  // close or free.
  std::vector<int> closing_;
  // What a worker took and the consumer let go, by worker, for that worker to free.
  struct Bin {
    std::vector<std::shared_ptr<const FolderListing>> listings;
    std::size_t entries = 0;
    std::vector<Item*> items;
  };
  std::vector<Bin> bins_;  // one per worker, made with the threads
  std::size_t garbageEntries_ = 0;
  bool stop_ = false;
  std::uint64_t session_ = 1;
  std::vector<char> consumerBuffer_;  // the consumer's, for the folders it reads here
};

}  // namespace venko
