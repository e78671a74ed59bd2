#include "dos_view/head_read_ahead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>
#include <string_view>
#include <system_error>

#include "dos_view/drive_space.h"
#include "machine/find_record.h"

namespace venko {

FileHead::~FileHead() {
  if (fd >= 0) {
    close(fd);
    held->fetch_sub(1, std::memory_order_relaxed);
  }
}

int FileHead::TakeDescriptor() {
  const int taken = fd;
  if (taken >= 0) held->fetch_sub(1, std::memory_order_relaxed);
  fd = -1;
  return taken;
}

FileIdentity FileIdentity::Of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool FileIdentity::operator==(const FileIdentity& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
         changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

struct HeadReadAhead::Folder {
  explicit Folder(int descriptor) : fd(descriptor) {}
  ~Folder() {
    if (fd >= 0) close(fd);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const int fd;
};

HeadReadAhead::HeadReadAhead(int threads, std::uint32_t headSize, std::time_t settled,
                             std::chrono::nanoseconds freshFor)
    : headSize_(headSize < kWindowBytes ? headSize : static_cast<std::uint32_t>(kWindowBytes)),
      settled_(settled),
      freshFor_(freshFor),
      wanted_(threads > 0 ? threads : 0) {
  threads_.reserve(static_cast<std::size_t>(wanted_));
}

HeadReadAhead::~HeadReadAhead() {
  {
    std::lock_guard<SpinningMutex> lock(mutex_);
    stop_ = true;
  }
  workReady_.Wake(wanted_);
  // No worker starts another once stop_ is set; one being started is waited for.
  while (true) {
    {
      std::lock_guard<SpinningMutex> lock(mutex_);
      if (spawning_ == 0) break;
    }
    std::this_thread::yield();
  }
  for (std::thread& t : threads_) t.join();
}

bool HeadReadAhead::ClaimSpawn() {
  if (stop_ || started_ >= wanted_) return false;
  ++started_;
  ++spawning_;
  return true;
}

void HeadReadAhead::Spawn() {
  std::thread worker;
  try {
    worker = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
    // No thread to be had: the workers there are read, or the consumer reads alone.
  }
  std::lock_guard<SpinningMutex> lock(mutex_);
  if (worker.joinable()) threads_.push_back(std::move(worker));
  --spawning_;
}

void HeadReadAhead::Start(std::uint64_t tag, int folderFd, Selection selection, std::uint32_t from) {
  const int copy = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
  std::shared_ptr<const Folder> old;
  Selection oldSelection;
  bool wake;
  bool spawn;
  {
    std::lock_guard<SpinningMutex> lock(mutex_);
    old = std::move(folder_);
    oldSelection = std::move(selection_);
    Clear();
    tag_ = tag;
    next_ = from;
    if (copy >= 0) {
      folder_ = std::make_shared<const Folder>(copy);
      selection_ = std::move(selection);
    }
    wake = sleeping_ > 0 && CanClaim();
    if (wake) sleeping_ = 0;
    // The workers start with the first sequence, one by the other: a run that never reads a
    // head starts none, and the consumer starts only the first.
    spawn = started_ == 0 && CanClaim() && ClaimSpawn();
  }
  if (wake) workReady_.Wake(wanted_);
  if (spawn) Spawn();
  // The old folder's duplicate is closed here, out of the lock, unless a worker still reads
  // with it: the last one to let go closes it.
}

void HeadReadAhead::Stop() {
  std::shared_ptr<const Folder> old;
  Selection oldSelection;
  std::lock_guard<SpinningMutex> lock(mutex_);
  old = std::move(folder_);
  oldSelection = std::move(selection_);
  Clear();
}

void HeadReadAhead::Clear() {
  window_.clear();
  bytes_ = 0;
  next_ = 0;
  tag_ = 0;
  ++sequence_;
}

bool HeadReadAhead::CanClaim() const {
  return folder_ && selection_.listing && next_ < selection_.listing->entries.size() &&
         window_.size() < kWindowFiles && bytes_ + headSize_ <= kWindowBytes &&
         heldDescriptors_.load(std::memory_order_relaxed) < kHeldDescriptors;
}

std::deque<HeadReadAhead::Slot>::iterator HeadReadAhead::Find(std::uint32_t index) {
  // The window is in index order: a search, not a walk, under the lock.
  auto at = std::lower_bound(window_.begin(), window_.end(), index,
                             [](const Slot& slot, std::uint32_t wanted) { return slot.index < wanted; });
  return at != window_.end() && at->index == index ? at : window_.end();
}

std::unique_ptr<FileHead> HeadReadAhead::Take(std::uint64_t tag, std::uint32_t index) {
  Hold hold;  // of the heads read here while waiting; let go of after the lock
  std::unique_ptr<FileHead> head;
  bool wake = false;
  {
    std::unique_lock<SpinningMutex> lock(mutex_);
    if (tag != tag_ || !folder_) return nullptr;
    auto weightOf = [&](const Slot& slot) -> std::size_t { return slot.reading ? headSize_ : slot.head ? slot.head->size : 0; };
    // Entries before this one will not be asked for: what was read of them goes.
    while (!window_.empty() && window_.front().index < index) {
      bytes_ -= weightOf(window_.front());
      window_.pop_front();
    }
    if (next_ <= index) {
      next_ = index + 1;  // no worker came this far: none starts on it now
    } else if (!window_.empty() && window_.front().index == index) {
      // A head being read is waited for: its worker has the file open, and a second open
      // here would cost more than the rest of its reading. Meanwhile the consumer reads the
      // next heads itself, so that a worker held up (another program took its processor)
      // holds up only the one head it reads.
      while (window_.front().reading) {
        const std::uint64_t sequence = sequence_;
        if (CanClaim()) {
          ReadNext(lock, hold);
        } else {
          AwaitPublished(lock);
        }
        if (sequence != sequence_ || window_.empty() || window_.front().index != index) return nullptr;
      }
      bytes_ -= weightOf(window_.front());
      head = std::move(window_.front().head);
      window_.pop_front();
    }
    // The workers are woken only when a batch has room, not for every head taken.
    wake = sleeping_ > 0 && window_.size() + kWakeRoom <= kWindowFiles && CanClaim();
    if (wake) sleeping_ = 0;
  }
  if (wake) workReady_.Wake(wanted_);
  return head;
}

void HeadReadAhead::AwaitPublished(std::unique_lock<SpinningMutex>& lock) {
  const std::uint32_t seen = published_.load(std::memory_order_acquire);
  lock.unlock();
  // Spun for first, without the lock (the workers need it to publish): a head takes a few
  // microseconds; then asleep until a worker publishes, so that on few processors the worker
  // gets the time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(kMostSpin);
  while (published_.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < deadline) {
    for (int i = 0; i < 16; ++i) Pause();
  }
  lock.lock();
  if (published_.load(std::memory_order_relaxed) != seen) return;
  consumerSleeping_ = true;
  lock.unlock();
  FutexWait(&published_, seen);
  lock.lock();
  consumerSleeping_ = false;
}

void HeadReadAhead::Work() {
  std::unique_lock<SpinningMutex> lock(mutex_);
  if (ClaimSpawn()) {
    lock.unlock();
    Spawn();
    lock.lock();
  }
  int naps = 0;
  // Once the window was full, a worker goes on only when a batch has room again.
  bool waitingForRoom = false;
  auto mayGoOn = [&] { return CanClaim() && (!waitingForRoom || window_.size() + kWakeRoom <= kWindowFiles); };
  Hold hold;
  while (true) {
    while (!stop_ && !mayGoOn()) {
      if (hold.folder) {
        // Nothing held while idle, out of the lock: the last reference may close a folder.
        Hold old = std::move(hold);
        hold = Hold{};
        lock.unlock();
        old = Hold{};
        lock.lock();
        continue;
      }
      const std::uint32_t seen = workReady_.Seen();
      if (naps < kNaps && folder_ && next_ < selection_.listing->entries.size()) {
        // The window is full: a nap, longer each time, so that the consumer need not wake
        // anyone while it takes heads at its usual pace (each wake would put a worker on the
        // consumer's processor, ahead of it).
        waitingForRoom = true;
        lock.unlock();
        workReady_.SleepFor(seen, kFirstNap << naps);
        lock.lock();
        ++naps;
      } else {
        // Nothing to read, or the consumer stopped taking: asleep until woken. Counted until
        // a waker sets the count back, so that a worker woken but not yet running is not
        // woken again by every head taken meanwhile.
        ++sleeping_;
        lock.unlock();
        workReady_.Sleep(seen);
        lock.lock();
      }
    }
    naps = 0;
    waitingForRoom = false;
    if (stop_) break;
    ReadNext(lock, hold);
  }
  lock.unlock();  // before `hold` goes
}

void HeadReadAhead::ReadNext(std::unique_lock<SpinningMutex>& lock, Hold& hold) {
  const std::uint32_t index = next_++;
  const std::uint64_t sequence = sequence_;
  window_.push_back(Slot{index, true, nullptr});
  bytes_ += headSize_;
  ++busy_;
  Hold old;
  if (!hold.folder || hold.sequence != sequence) {
    old = std::move(hold);
    hold.folder = folder_;
    hold.selection = selection_;
    hold.sequence = sequence;
  }
  lock.unlock();
  // The references let go of out of the lock: the last one may close a folder.
  old = Hold{};
  std::unique_ptr<FileHead> head = Read(*hold.folder, hold.selection, index);
  lock.lock();
  --busy_;
  // Every head finished is published, so that a consumer waiting for it looks again.
  published_.fetch_add(1, std::memory_order_release);
  if (consumerSleeping_) {
    consumerSleeping_ = false;
    FutexWake(&published_, 1);
  }
  if (sequence != sequence_) return;  // cleared meanwhile, its bytes with it
  const auto slot = Find(index);
  if (slot == window_.end()) return;  // passed by meanwhile
  bytes_ -= headSize_;
  if (head) {
    bytes_ += head->size;
    slot->head = std::move(head);
    slot->reading = false;
  } else {
    window_.erase(slot);  // nothing to keep: the slot goes, and its place in the window with it
  }
}

std::unique_ptr<FileHead> HeadReadAhead::Read(const Folder& folder, const Selection& selection,
                                              std::uint32_t index) const {
  const FolderListing& listing = *selection.listing;
  const ListingEntry& entry = listing.entries[index];
  if (entry.attribute & kAttrDirectory) return nullptr;
  const std::string_view visible = dosnames::View(entry.visible);
  if (!selection.everything && !dosnames::Matches(selection.pattern, visible)) return nullptr;
  if (!selection.selector || !selection.selector->Selects(entry.visible.data())) return nullptr;
  timespec readTime{};
  clock_gettime(CLOCK_REALTIME, &readTime);
  const auto started = std::chrono::steady_clock::now();
  // As the consumer's own open: no link followed, no FIFO waited for, no terminal taken.
  const int fd = openat(folder.fd, listing.HostName(entry), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    close(fd);
    return nullptr;
  }
  auto head = std::make_unique<FileHead>();
  head->identity = FileIdentity::Of(st);
  head->readOnly = IsReadOnly(st);
  head->read = started;
  head->settled = st.st_ctim.tv_sec + settled_ < readTime.tv_sec;
  if (st.st_size < static_cast<off_t>(headSize_)) {
    // One byte more than the size: a file that grew meanwhile is told by a read that is not
    // short. The buffer is not cleared first: the read fills what is kept.
    const std::size_t want = static_cast<std::size_t>(st.st_size) + 1;
    head->bytes = std::make_unique_for_overwrite<std::uint8_t[]>(want);
    ssize_t n;
    do {
      n = pread(fd, head->bytes.get(), want, 0);
    } while (n < 0 && errno == EINTR);
    if (n == st.st_size) {
      head->size = static_cast<std::uint32_t>(n);
      close(fd);
      return head;
    }
    head->bytes.reset();
  }
  // Not read whole (too large, or changing as it was read): kept open, and the consumer reads
  // it through this descriptor.
  heldDescriptors_.fetch_add(1, std::memory_order_relaxed);
  head->fd = fd;
  head->held = &heldDescriptors_;
  return head;
}

void HeadReadAhead::Settle() {
  while (true) {
    {
      std::lock_guard<SpinningMutex> lock(mutex_);
      if (busy_ == 0 && !CanClaim()) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::size_t HeadReadAhead::HeldFiles() {
  std::lock_guard<SpinningMutex> lock(mutex_);
  return window_.size();
}

std::size_t HeadReadAhead::HeldBytes() {
  std::lock_guard<SpinningMutex> lock(mutex_);
  return bytes_;
}

}  // namespace venko
