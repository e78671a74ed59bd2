#include "host/host_customizer_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/locale_text.h"

namespace venko {

namespace {

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
    char y = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  return folder + "/" + name;
}

// Opens a regular file for reading; a folder, a device or a FIFO is no file to read.
int OpenRegular(const std::string& path, struct stat& st) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads to the end of the file; false on a read error.
template <typename Bytes>
bool ReadAll(int fd, const struct stat& st, Bytes& out) {
  out.clear();
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.insert(out.end(), buffer, buffer + n);
  }
}

// The entry of the folder named `name` as DOS would see it: the exact spelling when there is
// one, otherwise the first, in bytewise order, that differs only in the case of a..z and is
// a regular file.
std::string FindIgnoringCase(const std::string& folder, const char* name) {
  struct stat st {};
  if (stat(Join(folder, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return name;
  std::string best;
  if (DIR* dir = opendir(folder.c_str())) {
    while (struct dirent* entry = readdir(dir)) {
      if (!SameIgnoringCase(entry->d_name, name)) continue;
      if (!best.empty() && std::strcmp(entry->d_name, best.c_str()) >= 0) continue;
      if (stat(Join(folder, entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) best = entry->d_name;
    }
    closedir(dir);
  }
  return best;
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& image) {
  std::size_t done = 0;
  while (done < image.size()) {
    ssize_t n = write(fd, image.data() + done, image.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The finder's modification time with the seconds of its minute set to the mark, in local
// time as a DOS time stamp would be; the date, hour and minute stay.
struct timespec MarkedTime(const struct timespec& mtime, int stampSeconds) {
  struct timespec marked = mtime;
  time_t seconds = mtime.tv_sec;
  struct tm local {};
  if (!localtime_r(&seconds, &local)) return marked;
  local.tm_sec = stampSeconds;
  time_t t = mktime(&local);
  if (t == static_cast<time_t>(-1)) return marked;
  marked.tv_sec = t;
  marked.tv_nsec = 0;
  return marked;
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

class NewFile {
 public:
  explicit NewFile(int folder) : folder_(folder) {}
  ~NewFile() {
    if (fd_ >= 0) close(fd_);
    if (!name_.empty()) unlinkat(folder_, name_.c_str(), 0);
  }

  // A file of its own in the folder: nameless where the file system allows it.
  bool Create() {
    fd_ = openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ >= 0) return true;
    RemoveStaleFiles();
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = TempName(attempt);
      fd_ = openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd_ >= 0) {
        name_ = name;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }
  int Fd() const { return fd_; }

  // Gives the complete file a name beside the target, then renames it over the target.
  bool RenameOver(const char* target) {
    if (name_.empty() && !GiveName()) return false;
    if (renameat(folder_, name_.c_str(), folder_, target) != 0) return false;
    name_.clear();
    return true;
  }

 private:
  // Named temporary files of runs that were killed before their rename (only possible where
  // the file system has no nameless files): their process is gone, so they are garbage.
  void RemoveStaleFiles() {
    int listing = dup(folder_);
    DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!dir) {
      if (listing >= 0) close(listing);
      return;
    }
    while (struct dirent* entry = readdir(dir)) {
      long pid = 0;
      int attempt = 0;
      int end = 0;
      if (std::sscanf(entry->d_name, ".ventun-%ld-%d.tmp%n", &pid, &attempt, &end) != 2) continue;
      if (entry->d_name[end] != '\0' || pid <= 0) continue;
      if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) unlinkat(folder_, entry->d_name, 0);
    }
    closedir(dir);
  }
  static std::string TempName(int attempt) {
    return ".ventun-" + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
  }
  bool GiveName() {
    std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = TempName(attempt);
      int linked = linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW);
      if (linked != 0 && errno == ENOENT) linked = linkat(fd_, "", folder_, name.c_str(), AT_EMPTY_PATH);
      if (linked == 0) {
        name_ = name;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  int folder_;
  int fd_ = -1;
  std::string name_;
};

}  // namespace

HostCustomizerFiles::HostCustomizerFiles(std::string folder, bool shiftJisLocale)
    : folder_(std::move(folder)), shiftJisLocale_(shiftJisLocale) {}

std::string HostCustomizerFiles::HostName(std::string_view programName) const {
  return LocaleText(programName, shiftJisLocale_);
}

FinderRead HostCustomizerFiles::ReadFinder(std::vector<std::uint8_t>& image) {
  std::string name = FindIgnoringCase(folder_, "venko.exe");
  if (name.empty()) name = FindIgnoringCase(folder_, "venko");
  if (name.empty()) return FinderRead::kMissing;
  char* real = realpath(Join(folder_, name).c_str(), nullptr);
  if (!real) return FinderRead::kMissing;
  finderPath_ = real;
  std::free(real);
  int fd = OpenRegular(finderPath_, finderStat_);
  if (fd < 0) return FinderRead::kMissing;
  bool read = false;
  try {
    read = ReadAll(fd, finderStat_, image);
  } catch (const std::bad_alloc&) {
    close(fd);
    image = {};
    return FinderRead::kNoMemory;
  }
  close(fd);
  return read ? FinderRead::kOk : FinderRead::kMissing;
}

bool HostCustomizerFiles::ReadConfig(std::string_view programName, std::string& bytes) {
  std::string name = HostName(programName);
  if (name.empty()) return false;
  if (name.find('/') == std::string::npos) {
    std::string found = FindIgnoringCase(folder_, name.c_str());
    if (!found.empty()) name = found;
  }
  struct stat st {};
  int fd = OpenRegular(Join(folder_, name), st);
  if (fd < 0) return false;
  bool read = ReadAll(fd, st, bytes);
  close(fd);
  return read;
}

bool HostCustomizerFiles::ReplaceFinder(const std::vector<std::uint8_t>& image, int stampSeconds) {
  if (finderPath_.empty()) return false;
  std::size_t slash = finderPath_.rfind('/');
  std::string folderPath = slash == 0 ? "/" : finderPath_.substr(0, slash);
  std::string target = finderPath_.substr(slash + 1);

  SignalsHeld held;
  int folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  bool done = false;
  {
    NewFile file(folder);
    if (file.Create() && WriteAll(file.Fd(), image)) {
      int fd = file.Fd();
      // The owner first: changing it clears the set-user-ID bits that the mode then restores.
      // Where the owner cannot be given back, the group may still be; otherwise the file is
      // the user's own, as any file the user writes.
      if (fchown(fd, finderStat_.st_uid, finderStat_.st_gid) != 0 &&
          fchown(fd, static_cast<uid_t>(-1), finderStat_.st_gid) != 0) {
      }
      struct timespec times[2] = {finderStat_.st_atim, MarkedTime(finderStat_.st_mtim, stampSeconds)};
      done = fchmod(fd, finderStat_.st_mode & 07777) == 0 && futimens(fd, times) == 0 && fsync(fd) == 0 &&
             file.RenameOver(target.c_str());
    }
  }
  // The rename itself is made durable; the finder is complete either way.
  if (done) fsync(folder);
  close(folder);
  return done;
}

}  // namespace venko
