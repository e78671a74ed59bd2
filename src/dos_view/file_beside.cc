#include "dos_view/file_beside.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace venko {

namespace {

constexpr int kNameAttempts = 100;

std::string TemporaryName(std::string_view prefix, int attempt) {
  std::string name(prefix);
  name += "-" + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
  return name;
}

// A name PREFIX-PID-N.tmp, and its PID.
bool IsTemporaryName(const char* name, std::string_view prefix, long& pid) {
  if (std::string_view(name).substr(0, prefix.size()) != prefix) return false;
  int attempt = 0;
  int end = 0;
  if (std::sscanf(name + prefix.size(), "-%ld-%d.tmp%n", &pid, &attempt, &end) != 2) return false;
  return name[prefix.size() + end] == '\0' && pid > 0;
}

// Whether the temporary file open at fd belongs to a run that is gone: nobody holds its
// lock. Where the file system has no locks, a run is gone when its process is.
bool BelongsToDeadRun(int fd, long pid) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno == EWOULDBLOCK || errno == EINTR) return false;
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::string SelfPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

int RemoveStaleTemporaries(int folder, std::string_view prefix) {
  int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
  if (!dir) {
    if (listing >= 0) close(listing);
    return 0;
  }
  int removed = 0;
  while (struct dirent* entry = readdir(dir)) {
    long pid = 0;
    if (!IsTemporaryName(entry->d_name, prefix, pid)) continue;
    int fd = openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    struct stat named {};
    // Only the file that was judged is removed, never one that took its name since.
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && BelongsToDeadRun(fd, pid) &&
        fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino && unlinkat(folder, entry->d_name, 0) == 0) {
      ++removed;
    }
    close(fd);
  }
  closedir(dir);
  return removed;
}

FileBeside& FileBeside::operator=(FileBeside&& other) noexcept {
  if (this != &other) {
    Discard();
    folder_ = other.folder_;
    fd_ = other.fd_;
    lock_ = other.lock_;
    prefix_ = std::move(other.prefix_);
    name_ = std::move(other.name_);
    other.fd_ = other.lock_ = -1;
    other.name_.clear();
  }
  return *this;
}

int FileBeside::Create(int folder, std::string_view prefix, mode_t mode, bool unnamed) {
  Discard();
  folder_ = folder;
  prefix_ = prefix;
  // A nameless file is locked only when it is about to get a temporary name: until then no
  // other run can see it, and it holds no descriptor more than its own.
  fd_ = unnamed ? openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode) : -1;
  if (fd_ >= 0) return 0;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = TemporaryName(prefix, attempt);
    lock_ = openat(folder, name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (lock_ < 0 && errno == EEXIST) continue;
    if (lock_ < 0) return errno;
    name_ = std::move(name);
    flock(lock_, LOCK_EX | LOCK_NB);
    fd_ = openat(folder, name_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ >= 0) return 0;
    const int error = errno;
    Discard();
    return error;
  }
  return EEXIST;
}

// A name of its own for a nameless file: through /proc, which needs no privilege, or, where
// /proc is not mounted, through the descriptor itself.
int FileBeside::GiveTemporaryName() {
  const std::string self = SelfPath(fd_);
  // Locked before it has a name, so that no other run ever takes it for a dead run's.
  if (lock_ < 0) lock_ = open(self.c_str(), O_RDONLY | O_CLOEXEC);
  if (lock_ >= 0) flock(lock_, LOCK_EX | LOCK_NB);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = TemporaryName(prefix_, attempt);
    int linked = linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT) linked = linkat(fd_, "", folder_, name.c_str(), AT_EMPTY_PATH);
    if (linked == 0) {
      name_ = std::move(name);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// A close can be the first to tell that written data did not reach the disk (EIO, a full
// network file system); EINTR leaves the descriptor closed on Linux.
int FileBeside::CloseWriting() {
  const int fd = fd_;
  fd_ = -1;
  return close(fd) != 0 && errno != EINTR ? errno : 0;
}

int FileBeside::PutInPlace(const char* target, bool replace) {
  if (fd_ < 0) return EBADF;
  int error = 0;
  // Before a file is replaced, its successor is on the disk, so that not even a crash can
  // leave the name with less than one whole file. A new name risks nothing of the user's
  // and is given at once (as cp gives it).
  if (replace && fsync(fd_) != 0) error = errno;
  if (error == 0 && !Named() && !replace) {
    // A nameless file takes a free name in one step, never another file's.
    const std::string self = SelfPath(fd_);
    int linked = linkat(AT_FDCWD, self.c_str(), folder_, target, AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT) linked = linkat(fd_, "", folder_, target, AT_EMPTY_PATH);
    if (linked != 0) error = errno;
    if (error == 0) {
      error = CloseWriting();
      if (error != 0) unlinkat(folder_, target, 0);
    }
    if (error != 0) Discard();
    return error;
  }
  if (error == 0 && !Named()) error = GiveTemporaryName();
  if (error == 0) error = CloseWriting();
  if (error == 0) {
    const int renamed = replace ? renameat(folder_, name_.c_str(), folder_, target)
                                : renameat2(folder_, name_.c_str(), folder_, target, RENAME_NOREPLACE);
    if (renamed != 0) error = errno;
  }
  if (error == 0) name_.clear();
  Discard();
  return error;
}

void FileBeside::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!name_.empty()) unlinkat(folder_, name_.c_str(), 0);
  name_.clear();
  if (lock_ >= 0) close(lock_);
  lock_ = -1;
}

}  // namespace venko
