#include "host/terminal_sink.h"

#include <poll.h>

#include <cerrno>

namespace venko {

bool TerminalSink::Write(std::string_view bytes) {
  if (out_.Closed()) return false;
  if (dropping_ || bytes.empty()) return true;
  if (!WaitForTerminal()) {
    dropping_ = true;
    return true;
  }
  // A piece is written whole: it ends between two drawing steps, so dropping what follows
  // never cuts a sequence.
  return out_.Write(bytes);
}

bool TerminalSink::WaitForTerminal() {
  bool inputGone = false;  // the keys' end was read: nothing more will come there
  while (true) {
    const int keys = inputGone ? -1 : keysFd_();
    pollfd wait[2] = {{out_.Fd(), POLLOUT, 0}, {keys, POLLIN, 0}};
    const int ready = poll(wait, keys >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno != EINTR) return true;  // the write itself tells what is wrong
    // Keys first: a STOP typed while the terminal was busy counts before more output goes.
    // A signal (the break key from outside) may have said stop as well.
    const bool keysCame = keys >= 0 && ready > 0 && (wait[1].revents & (POLLIN | POLLHUP | POLLERR));
    if ((ready < 0 || keysCame) && stopSeen_()) return false;
    if (keysCame && !(wait[1].revents & POLLIN)) inputGone = true;
    if (ready > 0 && (wait[0].revents & (POLLOUT | POLLHUP | POLLERR))) return true;
  }
}

}  // namespace venko
