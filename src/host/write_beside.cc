#include "host/write_beside.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "dos_view/file_beside.h"

namespace venko {

namespace {

// The customizer's temporary names: ".ventun-PID-N.tmp".
constexpr char kTemporaryPrefix[] = ".ventun";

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

}  // namespace

// Writes the bytes to a new file in the folder, gives it the look (owner, mode, times),
// makes it durable and renames it over the target: all or nothing. Gives 0, or the errno of
// the step that failed; the target is then untouched and no new file is left behind. The
// temporary files of runs that were killed on the way are removed first.
int WriteBeside(int folder, const char* target, const std::vector<std::uint8_t>& bytes, const NewFileLook& look) {
  SignalsHeld held;
  RemoveStaleTemporaries(folder, kTemporaryPrefix);
  FileBeside file;
  if (int error = file.Create(folder, kTemporaryPrefix, 0600)) return error;
  int fd = file.Fd();
  if (int error = WriteAll(fd, bytes)) return error;
  // The owner first: changing it clears the set-user-ID bits that the mode then restores.
  // Where the owner cannot be given back, the group may still be; otherwise the file is the
  // user's own, as any file the user writes.
  if (fchown(fd, look.owner, look.group) != 0 && fchown(fd, static_cast<uid_t>(-1), look.group) != 0) {
  }
  struct timespec times[2] = {look.accessed, look.modified};
  if (fchmod(fd, look.mode) != 0 || futimens(fd, times) != 0) return errno;
  if (int error = file.PutInPlace(target, true)) return error;
  // The rename itself is made durable; the file is complete either way.
  fsync(folder);
  return 0;
}

}  // namespace venko
