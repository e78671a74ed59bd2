#include "host/terminal_sink.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/monotonic_clock.h"

namespace venko {
namespace {

// The terminal of fd opened once more, non-blocking, or -1.
int OpenNonBlocking(int fd) {
  const char* name = ttyname(fd);
  if (name == nullptr) return -1;
  const int own = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat shared {}, opened {};
  if (own >= 0 && fstat(fd, &shared) == 0 && fstat(own, &opened) == 0 && shared.st_rdev == opened.st_rdev) return own;
  if (own >= 0) close(own);
  return -1;
}

}  // namespace

TerminalSink::TerminalSink(FdSink& out, std::function<int()> keysFd, std::function<bool()> stopSeen)
    : out_(out), fd_(OpenNonBlocking(out.Fd())), keysFd_(std::move(keysFd)), stopSeen_(std::move(stopSeen)) {}

TerminalSink::~TerminalSink() {
  if (fd_ >= 0) close(fd_);
}

bool TerminalSink::Write(std::string_view bytes) {
  if (out_.Closed()) return false;
  if (stopPending_) dropping_ = true;
  if (dropping_ || bytes.empty()) return true;
  if (fd_ < 0) {
    // Without a descriptor of its own the sink can only wait before a piece.
    if (WaitForTerminal() != Wait::kTaken) {
      dropping_ = true;
      return true;
    }
    return out_.Write(bytes);
  }
  std::size_t done = 0;
  long long finishBy = -1;  // a stop was seen: the piece goes out whole until then, or is cut
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      Measure(static_cast<std::size_t>(n), false);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) return Fail();
    if (finishBy >= 0) {
      const long long left = finishBy - MonotonicMs();
      pollfd wait{fd_, POLLOUT, 0};
      if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) == 0) {
        dropping_ = true;  // cut: the terminal takes nothing now
        return true;
      }
      continue;
    }
    Measure(0, true);
    const Wait waited = WaitForTerminal();
    if (waited == Wait::kTimeout || (waited == Wait::kStop && done == 0)) {
      dropping_ = true;
      return true;
    }
    if (waited == Wait::kStop) {
      finishBy = MonotonicMs() + kFinishPieceMs;
      stopPending_ = true;
    }
  }
  return true;
}

// While the terminal keeps the sink waiting, what it takes over a stretch of at least a few
// pieces' time gives its speed; a terminal that has not kept the sink waiting for a while
// keeps up, and the pieces are as large as the renderer makes them.
void TerminalSink::Measure(std::size_t written, bool waited) {
  if (!waited && busySinceMs_ < 0) return;
  const long long now = MonotonicMs();
  if (waited) {
    if (busySinceMs_ < 0 || now - lastWaitMs_ > 10 * kPieceMs) {
      busySinceMs_ = now;
      busyBytes_ = 0;
    }
    lastWaitMs_ = now;
    return;
  }
  if (now - lastWaitMs_ > 10 * kPieceMs) {
    busySinceMs_ = -1;
    pieceBytes_ = 0;
    return;
  }
  busyBytes_ += written;
  const long long span = now - busySinceMs_;
  if (span < 5 * kPieceMs) return;
  const std::size_t piece = static_cast<std::size_t>(static_cast<long long>(busyBytes_) * kPieceMs / span);
  pieceBytes_ = std::max(piece, kSmallestPiece);
  busySinceMs_ = now;
  busyBytes_ = 0;
}

bool TerminalSink::Fail() {
  const int error = errno;
  out_.Fail(error == EPIPE ? 0 : error);
  return false;
}

bool TerminalSink::CanTake() const {
  pollfd wait{fd_ >= 0 ? fd_ : out_.Fd(), POLLOUT, 0};
  return poll(&wait, 1, 0) == 1;
}

TerminalSink::Wait TerminalSink::WaitForTerminal() {
  const int outFd = fd_ >= 0 ? fd_ : out_.Fd();
  // The last output (a patience is set) is written whatever the keys say. Before it, a stop
  // seen already (the key table holds it) drops the output without waiting for the terminal.
  const bool stopsCount = patienceMs_ < 0;
  if (stopsCount && stopSeen_()) return Wait::kStop;
  const long long deadline = patienceMs_ >= 0 ? MonotonicMs() + patienceMs_ : -1;
  bool inputGone = false;  // the keys' end was read: nothing more will come there
  while (true) {
    const int keys = inputGone || !stopsCount ? -1 : keysFd_();
    pollfd wait[2] = {{outFd, POLLOUT, 0}, {keys, POLLIN, 0}};
    const long long left = deadline >= 0 ? std::max(0LL, deadline - MonotonicMs()) : -1;
    const int ready = poll(wait, keys >= 0 ? 2 : 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return Wait::kTaken;  // the write itself tells what is wrong
    if (ready == 0) return Wait::kTimeout;
    // Keys typed while the terminal was busy are read, also when it has just made room: a
    // stop drops the output still to come. A signal (the break key from outside) may have
    // said stop as well.
    const bool keysCame = keys >= 0 && ready > 0 && (wait[1].revents & (POLLIN | POLLHUP | POLLERR));
    if (stopsCount && (ready < 0 || keysCame) && stopSeen_()) return Wait::kStop;
    const bool outputTaken = ready > 0 && (wait[0].revents & (POLLOUT | POLLHUP | POLLERR));
    if (outputTaken) return Wait::kTaken;
    if (keysCame && !(wait[1].revents & POLLIN)) inputGone = true;
  }
}

}  // namespace venko
