// A library preloaded into ventun by the crash-safety tests. Driven by VENTUN_FAULT:
//   "full"            every write to a regular file writes half of what it is given, then
//                     fails with ENOSPC, as on a full file system;
//   "stall:MARK"      the first write to a regular file writes half, creates the file MARK
//                     and waits forever, so that the test can kill the process mid-write;
//   "stall-late:MARK" the same at the fsync of a folder, after the new file is in place;
//   "stall-rename:MARK" at the rename of the complete new file over the finder: creates MARK
//                     and waits until the test removes it, then renames (the test may kill
//                     the process instead).
// With VENTUN_NO_TMPFILE set, files cannot be made without a name (O_TMPFILE fails with
// EOPNOTSUPP, as on file systems that lack it).
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);
using FsyncFunction = int (*)(int);
using OpenatFunction = int (*)(int, const char*, int, ...);
using RenameatFunction = int (*)(int, const char*, int, const char*);

const char* Fault() {
  const char* fault = std::getenv("VENTUN_FAULT");
  return fault ? fault : "";
}

bool IsType(int fd, mode_t type) {
  struct stat st;
  return fstat(fd, &st) == 0 && (st.st_mode & S_IFMT) == type;
}

[[noreturn]] void StallAfterMarking(const char* mark) {
  int fd = open(mark, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) close(fd);
  while (true) pause();
}

void WaitWhileMarked(const char* mark) {
  int fd = open(mark, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) close(fd);
  struct stat st;
  while (stat(mark, &st) == 0) usleep(1000);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  static WriteFunction real = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  const char* fault = Fault();
  bool full = std::strcmp(fault, "full") == 0;
  bool stall = std::strncmp(fault, "stall:", 6) == 0;
  if ((full || stall) && count > 1 && IsType(fd, S_IFREG)) {
    ssize_t half = real(fd, buffer, count / 2);
    if (stall) StallAfterMarking(fault + 6);
    if (half < 0) return half;
    errno = ENOSPC;
    return -1;
  }
  return real(fd, buffer, count);
}

extern "C" int fsync(int fd) {
  static FsyncFunction real = reinterpret_cast<FsyncFunction>(dlsym(RTLD_NEXT, "fsync"));
  const char* fault = Fault();
  if (std::strncmp(fault, "stall-late:", 11) == 0 && IsType(fd, S_IFDIR)) StallAfterMarking(fault + 11);
  return real(fd);
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
  static OpenatFunction real = reinterpret_cast<OpenatFunction>(dlsym(RTLD_NEXT, "openat"));
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("VENTUN_NO_TMPFILE")) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(folder, path, flags, mode);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  static RenameatFunction real = reinterpret_cast<RenameatFunction>(dlsym(RTLD_NEXT, "renameat"));
  const char* fault = Fault();
  if (std::strncmp(fault, "stall-rename:", 13) == 0) WaitWhileMarked(fault + 13);
  return real(fromFolder, from, toFolder, to);
}
