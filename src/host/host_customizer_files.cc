#include "host/host_customizer_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/sjis.h"
#include "host/locale_text.h"
#include "host/write_beside.h"

namespace venko {

namespace {

// Names compared as DOS compares them, a..z taken as A..Z: in Shift-JIS character by
// character; in UTF-8 every byte of a character other than ASCII is 80h or more, so that
// byte by byte is the same.
bool SameIgnoringCase(const char* a, const char* b, bool shiftJis) {
  if (shiftJis) return sjis::SameIgnoringCase(a, b);
  for (; *a && *b; ++a, ++b) {
    if (sjis::UpperAscii(*a) != sjis::UpperAscii(*b)) return false;
  }
  return *a == *b;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  return folder + "/" + name;
}

// Opens a regular file for reading; a folder, a device or a FIFO is no file to read. Gives
// -1 and the reason on failure.
int OpenRegular(const std::string& path, struct stat& st, const char*& reason) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    close(fd);
    return -1;
  }
  return fd;
}

// Reads to the end of the file; gives 0 or the errno of the read that failed.
template <typename Bytes>
int ReadAll(int fd, const struct stat& st, Bytes& out) {
  out.clear();
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    out.insert(out.end(), buffer, buffer + n);
  }
}

// The entry of the folder named `name` as DOS would see it: the exact spelling when there is
// one, otherwise the first, in bytewise order, that differs only in the case of a..z and is
// a regular file.
std::string FindIgnoringCase(const std::string& folder, const char* name, bool shiftJis) {
  struct stat st {};
  if (stat(Join(folder, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return name;
  std::string best;
  if (DIR* dir = opendir(folder.c_str())) {
    while (struct dirent* entry = readdir(dir)) {
      if (!SameIgnoringCase(entry->d_name, name, shiftJis)) continue;
      if (!best.empty() && std::strcmp(entry->d_name, best.c_str()) >= 0) continue;
      if (stat(Join(folder, entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) best = entry->d_name;
    }
    closedir(dir);
  }
  return best;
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

}  // namespace

HostCustomizerFiles::HostCustomizerFiles(std::string folder, bool shiftJisLocale)
    : folder_(std::move(folder)), shiftJisLocale_(shiftJisLocale) {}

std::string HostCustomizerFiles::HostName(std::string_view programName) const {
  return LocaleText(programName, shiftJisLocale_);
}

std::string HostCustomizerFiles::ShownName(const std::string& name) const {
  return folder_ == "." && !name.empty() && name[0] != '/' ? name : Join(folder_, name);
}

void HostCustomizerFiles::Fail(const std::string& file, const char* reason) {
  failures_.push_back(file + ": " + reason);
}

FinderRead HostCustomizerFiles::ReadFinder(std::vector<std::uint8_t>& image) {
  finderPath_.clear();
  std::string name = FindIgnoringCase(folder_, "venko.exe", shiftJisLocale_);
  if (name.empty()) name = FindIgnoringCase(folder_, "venko", shiftJisLocale_);
  if (name.empty()) {
    Fail(ShownName("venko"), std::strerror(ENOENT));
    return FinderRead::kMissing;
  }
  std::string path = Join(folder_, name);
  char* real = realpath(path.c_str(), nullptr);
  if (!real) {
    Fail(ShownName(name), std::strerror(errno));
    return FinderRead::kMissing;
  }
  std::string resolved = real;
  std::free(real);
  // A link is followed: what is written is the file it leads to, and the messages name it.
  struct stat entry {};
  bool link = lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
  std::string shown = link ? resolved : ShownName(name);
  const char* reason = nullptr;
  int fd = OpenRegular(resolved, finderStat_, reason);
  if (fd < 0) {
    Fail(shown, reason);
    return FinderRead::kMissing;
  }
  int error = 0;
  try {
    error = ReadAll(fd, finderStat_, image);
  } catch (const std::bad_alloc&) {
    close(fd);
    image = {};
    return FinderRead::kNoMemory;
  }
  close(fd);
  if (error != 0) {
    Fail(shown, std::strerror(error));
    return FinderRead::kMissing;
  }
  finderPath_ = resolved;
  finderShown_ = shown;
  return FinderRead::kOk;
}

bool HostCustomizerFiles::ReadConfig(std::string_view programName, std::string& bytes) {
  std::string name = HostName(programName);
  if (name.empty()) return false;
  if (name.find('/') == std::string::npos) {
    std::string found = FindIgnoringCase(folder_, name.c_str(), shiftJisLocale_);
    if (!found.empty()) name = found;
  }
  struct stat st {};
  const char* reason = nullptr;
  int fd = OpenRegular(Join(folder_, name), st, reason);
  if (fd < 0) {
    Fail(ShownName(name), reason);
    return false;
  }
  int error = ReadAll(fd, st, bytes);
  close(fd);
  if (error != 0) Fail(ShownName(name), std::strerror(error));
  return error == 0;
}

bool HostCustomizerFiles::ReplaceFinder(const std::vector<std::uint8_t>& image, int stampSeconds) {
  if (finderPath_.empty()) return false;
  // A finder the user may not write is refused, as an open for writing would refuse it,
  // although the folder would let a new file take its name.
  if (faccessat(AT_FDCWD, finderPath_.c_str(), W_OK, AT_EACCESS) != 0) {
    Fail(finderShown_, std::strerror(errno));
    return false;
  }
  std::size_t slash = finderPath_.rfind('/');
  std::string folderPath = slash == 0 ? "/" : finderPath_.substr(0, slash);
  std::string target = finderPath_.substr(slash + 1);
  int folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    Fail(finderShown_, std::strerror(errno));
    return false;
  }
  NewFileLook look;
  look.owner = finderStat_.st_uid;
  look.group = finderStat_.st_gid;
  look.mode = finderStat_.st_mode & 07777;
  look.accessed = finderStat_.st_atim;
  look.modified = MarkedTime(finderStat_.st_mtim, stampSeconds);
  int error = WriteBeside(folder, target.c_str(), image, look);
  close(folder);
  if (error != 0) Fail(finderShown_, std::strerror(error));
  return error == 0;
}

}  // namespace venko
