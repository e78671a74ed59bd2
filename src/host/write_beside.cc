#include "host/write_beside.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace venko {

namespace {

// Gives 0, or the errno of the write that failed.
int WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Blocks the signals that would end the program while the new file is made, so that a
// temporary file is always removed again; SIGKILL cannot be blocked, and O_TMPFILE keeps
// the file nameless until it is complete.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGPIPE}) sigaddset(&held, s);
    pthread_sigmask(SIG_BLOCK, &held, &old_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// Temporary files are named ".ventun-PID-N.tmp". While its run lives, a temporary file is
// locked (flock) through a descriptor that only reads, so that the lock never makes the
// file busy for a start of the finder once it has taken the finder's name.
std::string TempName(int attempt) {
  return ".ventun-" + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
}

bool IsTempName(const char* name, long& pid) {
  int attempt = 0;
  int end = 0;
  if (std::sscanf(name, ".ventun-%ld-%d.tmp%n", &pid, &attempt, &end) != 2) return false;
  return name[end] == '\0' && pid > 0;
}

// Whether the temporary file open at fd belongs to a run that is gone: nobody holds its
// lock. Where the file system has no locks, a run is gone when its process is.
bool BelongsToDeadRun(int fd, long pid) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno == EWOULDBLOCK || errno == EINTR) return false;
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes the temporary files that runs killed before their rename left in the folder.
void RemoveStaleFiles(int folder) {
  int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
  if (!dir) {
    if (listing >= 0) close(listing);
    return;
  }
  while (struct dirent* entry = readdir(dir)) {
    long pid = 0;
    if (!IsTempName(entry->d_name, pid)) continue;
    int fd = openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    struct stat named {};
    // Only the file that was judged is removed, never one that took its name since.
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && BelongsToDeadRun(fd, pid) &&
        fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino) {
      unlinkat(folder, entry->d_name, 0);
    }
    close(fd);
  }
  closedir(dir);
}

// A new file of its own in a folder, nameless where the file system allows it, removed
// again unless it was renamed over its target.
class NewFile {
 public:
  explicit NewFile(int folder) : folder_(folder) {}
  ~NewFile() {
    if (fd_ >= 0) close(fd_);
    if (!name_.empty()) unlinkat(folder_, name_.c_str(), 0);
    if (lock_ >= 0) close(lock_);
  }

  // Gives 0 or the errno of the failure.
  int Create() {
    fd_ = openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      // Locked before it has a name, so that no other run ever takes it for a dead run's.
      lock_ = open(("/proc/self/fd/" + std::to_string(fd_)).c_str(), O_RDONLY | O_CLOEXEC);
      if (lock_ >= 0) flock(lock_, LOCK_EX | LOCK_NB);
      return 0;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = TempName(attempt);
      lock_ = openat(folder_, name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (lock_ < 0 && errno == EEXIST) continue;
      if (lock_ < 0) return errno;
      name_ = name;
      flock(lock_, LOCK_EX | LOCK_NB);
      fd_ = openat(folder_, name.c_str(), O_WRONLY | O_CLOEXEC);
      return fd_ >= 0 ? 0 : errno;
    }
    return EEXIST;
  }
  int Fd() const { return fd_; }

  // Gives the complete file a name beside the target, closes the writing descriptor (a file
  // open for writing cannot be started: ETXTBSY) and renames the file over the target.
  // Gives 0 or the errno of the failure.
  int RenameOver(const char* target) {
    if (name_.empty()) {
      if (int error = GiveName()) return error;
    }
    int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 && errno != EINTR) return errno;
    if (renameat(folder_, name_.c_str(), folder_, target) != 0) return errno;
    name_.clear();
    return 0;
  }

 private:
  int GiveName() {
    std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = TempName(attempt);
      int linked = linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW);
      if (linked != 0 && errno == ENOENT) linked = linkat(fd_, "", folder_, name.c_str(), AT_EMPTY_PATH);
      if (linked == 0) {
        name_ = name;
        return 0;
      }
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }

  int folder_;
  int fd_ = -1;
  int lock_ = -1;
  std::string name_;
};

}  // namespace

// Writes the bytes to a new file in the folder, gives it the look (owner, mode, times),
// makes it durable and renames it over the target: all or nothing. Gives 0, or the errno of
// the step that failed; the target is then untouched and no new file is left behind. The
// temporary files of runs that were killed on the way are removed first.
int WriteBeside(int folder, const char* target, const std::vector<std::uint8_t>& bytes, const NewFileLook& look) {
  SignalsHeld held;
  RemoveStaleFiles(folder);
  NewFile file(folder);
  if (int error = file.Create()) return error;
  int fd = file.Fd();
  if (int error = WriteAll(fd, bytes)) return error;
  // The owner first: changing it clears the set-user-ID bits that the mode then restores.
  // Where the owner cannot be given back, the group may still be; otherwise the file is the
  // user's own, as any file the user writes.
  if (fchown(fd, look.owner, look.group) != 0 && fchown(fd, static_cast<uid_t>(-1), look.group) != 0) {
  }
  struct timespec times[2] = {look.accessed, look.modified};
  if (fchmod(fd, look.mode) != 0 || futimens(fd, times) != 0 || fsync(fd) != 0) return errno;
  if (int error = file.RenameOver(target)) return error;
  // The rename itself is made durable; the file is complete either way.
  fsync(folder);
  return 0;
}

}  // namespace venko
