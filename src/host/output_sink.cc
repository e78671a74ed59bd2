#include "host/output_sink.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace venko {

bool FdSink::Write(std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0 && !closed_) {
    const ssize_t n = ::write(fd_, data, left);
    if (n > 0) {
      data += n;
      left -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking descriptor (a terminal shared with a program that set O_NONBLOCK).
      pollfd wait{fd_, POLLOUT, 0};
      if (::poll(&wait, 1, -1) < 0 && errno != EINTR) Fail(errno);
    } else {
      Fail(n < 0 && errno != EPIPE ? errno : 0);
      // A write that gives 0 for bytes offered makes no progress: as good as a full device.
      if (n == 0) error_ = ENOSPC;
    }
  }
  return !closed_;
}

void IgnoreBrokenPipe() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace venko
