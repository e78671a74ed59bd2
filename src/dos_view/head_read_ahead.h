// The heads of the files of one folder read ahead of a search that reads every file it
// reports from its start (the archive search), by worker threads, in listing order: each
// selected regular file smaller than the head size is opened relative to the folder's
// descriptor, read whole and closed again, and its bytes kept with what identifies that
// version of the file (device, inode, size, modification and change times). The consumer
// takes the head of the entry it reports (PosixDosFiles::OpenFound): one read a moment ago
// (kFreshFor) serves as it is, as the file read then; an older one (the walk paused, or waited
// for its output) is checked against the entry as it is now, and not used when it no longer
// matches, or when the file had changed a moment before the reading: only for a file whose
// last change is a while older than the reading does any later change give the file another
// change time.
//
// A selected file that is not read whole (the head size or more, or changing as it is read)
// is kept open instead, its descriptor in its head, so that no file is opened twice; no entry is
// claimed while kHeldDescriptors such heads are held (each reader may still add the one it
// reads).
//
// Bounds: at most kWindowFiles heads read (or being read) and not yet taken, at most
// kWindowBytes bytes in them (a head being read counts as a whole head size; one of a
// sequence given up may still be finished by its worker and then freed); no worker reads past
// that window, and every entry before the one taken last is passed by. A reader (a worker, or
// the consumer while it waits) holds one file's descriptor at a time; besides, the folder's
// duplicate that the sequence keeps, and the descriptors in heads: fewer than
// kHeldDescriptors when an entry is claimed, so at most kHeldDescriptors - 1 and one per
// reader.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dos_view/dos_names.h"
#include "dos_view/folder_listing.h"
#include "dos_view/futex_sync.h"
#include "machine/details_selector.h"

struct stat;

namespace venko {

// What tells one version of a file from another: a file replaced, written, truncated, grown
// or given other permissions since differs in one of these.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  static FileIdentity Of(const struct stat& st);
  bool operator==(const FileIdentity& other) const;
};

// A whole small file as a worker read it, or a larger one as a worker opened it.
struct FileHead {
  FileHead() = default;
  FileHead(const FileHead&) = delete;
  FileHead& operator=(const FileHead&) = delete;
  ~FileHead();
  // The descriptor of a file too large for its bytes, given up to the caller (-1: none).
  int TakeDescriptor();

  FileIdentity identity;
  bool readOnly = false;                       // as its mode was when it was read
  bool settled = false;  // its last change was a while before the reading: the identity tells a later one
  std::chrono::steady_clock::time_point read;  // when its reading began
  std::unique_ptr<std::uint8_t[]> bytes;       // the whole file: size bytes (and one spare)
  std::uint32_t size = 0;
  // A file of the head size or more: no bytes, its descriptor open (for reading, as
  // PosixDosFiles::OpenFound opens), counted in *held while it is.
  int fd = -1;
  std::atomic<int>* held = nullptr;
};

class HeadReadAhead {
 public:
  static constexpr std::size_t kWindowFiles = 128;
  static constexpr std::size_t kWindowBytes = 1 << 20;
  static constexpr int kHeldDescriptors = 4;
  // A worker that finds the window full waits until this many heads have room in it again:
  // it naps, first for kFirstNap nanoseconds, then twice as long each time, kNaps times; then
  // it sleeps until the consumer wakes it.
  static constexpr long kFirstNap = 100000;
  static constexpr int kNaps = 7;
  static constexpr std::size_t kWakeRoom = 64;
  // How long the consumer spins for a head being read (nanoseconds) before it sleeps until
  // the head is there.
  static constexpr long kMostSpin = 20000;

  // Up to `threads` workers, started with the first sequence. Files smaller than headSize
  // bytes are read (whole); headSize at most kWindowBytes. A file changed less than `settled`
  // seconds before its reading began gives no head: a later change might not show in its time
  // stamps (they may keep seconds or two-second steps, and the kernel's clock for them runs a
  // tick behind).
  static constexpr std::time_t kSettled = 2;
  // A head whose reading began less than `freshFor` before it is taken is the file as it is
  // (Fresh); an older one must be checked against the entry as it is now.
  static constexpr std::chrono::nanoseconds kFreshFor = std::chrono::milliseconds(2);
  HeadReadAhead(int threads, std::uint32_t headSize, std::time_t settled = kSettled,
                std::chrono::nanoseconds freshFor = kFreshFor);
  ~HeadReadAhead();  // stops the workers, joins them and closes what they held
  HeadReadAhead(const HeadReadAhead&) = delete;
  HeadReadAhead& operator=(const HeadReadAhead&) = delete;

  // What a sequence reads: the entries of `listing` that are no folders, match `pattern`
  // (unless `everything`) and that `selector` selects.
  struct Selection {
    std::shared_ptr<const FolderListing> listing;
    dosnames::FcbPattern pattern{};
    bool everything = false;
    std::shared_ptr<const DetailsSelector> selector;
  };
  // A new sequence over the folder open at `folderFd` (the caller's: a duplicate is kept
  // while needed), from the listing's entry `from` on, replacing the one before; `tag` names
  // it for Take. Without a duplicate (no descriptor left) nothing is read.
  void Start(std::uint64_t tag, int folderFd, Selection selection, std::uint32_t from = 0);
  // Drops the sequence and what was read of it.
  void Stop();
  // The head of entry `index` of the listing in the sequence `tag`, or nullptr (none read,
  // another sequence, a file too large or not regular, a failure). The entries before it are
  // passed by; one being read is waited for, so that a file is never opened twice. Only the
  // consumer calls Start, Stop and Take.
  std::unique_ptr<FileHead> Take(std::uint64_t tag, std::uint32_t index);
  bool Fresh(const FileHead& head) const { return std::chrono::steady_clock::now() - head.read < freshFor_; }

  // For tests: a wait until the workers have read all they may for now, and what is held.
  void Settle();
  std::size_t HeldFiles();
  std::size_t HeldBytes();

 private:
  struct Folder;  // the sequence's duplicate of the folder's descriptor
  struct Slot {
    std::uint32_t index;
    bool reading;
    std::unique_ptr<FileHead> head;  // when read; nullptr for an entry that gave none
  };

  void Work();
  // What a reader holds of the sequence it reads, taken again only when the sequence
  // changed: a head costs no counts on the shared references.
  struct Hold {
    std::uint64_t sequence = 0;
    std::shared_ptr<const Folder> folder;  // nullptr: nothing held
    Selection selection;
  };
  // Claims the next entry, reads it without the lock and publishes its head (under the lock
  // again): a worker's step, and the consumer's while it waits for one.
  void ReadNext(std::unique_lock<SpinningMutex>& lock, Hold& hold);
  // Whether another worker is to be started (under the lock; it is then counted as started),
  // and its start, without the lock.
  bool ClaimSpawn();
  void Spawn();
  // Lets the lock go until a worker has published a head (or given one up) since the call,
  // and takes it again.
  void AwaitPublished(std::unique_lock<SpinningMutex>& lock);
  // Reads entry `index` of the selection, without the lock; nullptr where there is no head.
  std::unique_ptr<FileHead> Read(const Folder& folder, const Selection& selection, std::uint32_t index) const;
  bool CanClaim() const;
  std::deque<Slot>::iterator Find(std::uint32_t index);
  void Clear();

  const std::uint32_t headSize_;
  const std::time_t settled_;
  const std::chrono::nanoseconds freshFor_;
  const int wanted_;  // workers, started with the first sequence
  std::vector<std::thread> threads_;  // those started; under mutex_ until stop_
  // The critical sections are a fraction of a microsecond: a mutex that spins before it
  // sleeps keeps the consumer from sleeping on a worker's short hold.
  SpinningMutex mutex_;
  WakeCount workReady_;  // workers sleep here for work or room

  // Descriptors held in heads (FileHead::fd); before the window, which holds such heads.
  mutable std::atomic<int> heldDescriptors_{0};

  // All below under mutex_.
  std::uint64_t tag_ = 0;
  std::uint64_t sequence_ = 0;  // changes with every Start and Stop
  std::shared_ptr<const Folder> folder_;
  Selection selection_;
  std::uint32_t next_ = 0;  // the next entry a worker looks at
  std::deque<Slot> window_;  // by index, all above the entry taken last
  std::size_t bytes_ = 0;    // in the window's heads, and reserved for those being read
  int sleeping_ = 0;
  int busy_ = 0;  // workers reading
  int started_ = 0;   // workers started or being started
  int spawning_ = 0;  // being started
  bool stop_ = false;
  bool consumerSleeping_ = false;  // in AwaitPublished, on published_
  // Counts the heads finished (taken or given up); the consumer waits on it. Written under
  // mutex_, read without it while the consumer spins.
  std::atomic<std::uint32_t> published_{0};
};

}  // namespace venko
