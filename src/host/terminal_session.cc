#include "host/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "host/monotonic_clock.h"

namespace venko {
namespace {

// A text that a signal handler may read while the main code replaces it: the main code
// fills the buffer not in use and then switches.
template <std::size_t kCapacity>
struct SwappedText {
  char bytes[2][kCapacity];
  std::size_t length[2] = {0, 0};
  volatile sig_atomic_t current = 0;

  void Set(std::string_view text) {
    const int next = 1 - current;
    length[next] = std::min(text.size(), kCapacity);
    if (length[next] > 0) std::memcpy(bytes[next], text.data(), length[next]);
    current = next;
  }
  const char* Data() const { return bytes[current]; }
  std::size_t Length() const { return length[current]; }
};

// The session's state lives here, where the signal handlers can reach it.
int gInputFd = -1;
int gOutputFd = -1;
int gControlFd = -1;
bool gInputIsTerminal = false;
termios gSaved{};
bool gHaveSaved = false;
termios gProgramMode{};
volatile sig_atomic_t gActive = 0;    // between Enter and the end of the session
volatile sig_atomic_t gEntered = 0;   // the terminal is in the program's mode now
volatile sig_atomic_t gInChild = 0;   // a child program has the terminal
volatile sig_atomic_t gRedraw = 0;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gWaiting = 0;   // WaitScopes open
volatile sig_atomic_t gPending = 0;   // a termination signal to end by
SwappedText<512> gEnterModes;
SwappedText<512> gLeaveModes;
SwappedText<512> gChildLeaveModes;
SwappedText<512> gChildEnterModes;  // the entry after a child: the screen it wrote on kept
SwappedText<16384> gTail;
SwappedText<512> gChildStopModes;    // the main screen back while a stopped child waits
SwappedText<512> gChildResumeModes;  // the child's screen again when it goes on
volatile sig_atomic_t gChildStopped = 0;  // a child was stopped with the program
int gChildColumns = 0;               // the terminal's size when a child took it
int gChildRows = 0;
volatile sig_atomic_t gTailWritten = 0;
bool gTailOnlyAtEnd = false;
struct sigaction gBreakBeforeChild;
bool gHandlersInstalled = false;
std::terminate_handler gPreviousTerminate = nullptr;

// Every signal whose default action ends the process is caught, so that none leaves the
// terminal raw. The ending ones come from outside and let the held-back output go first; the
// fatal ones come from the program's own faults (or a debugger, or a file size limit) and
// leave at once. SIGALRM is the session's own timer; one from outside ends the program too.
// The real-time signals the C library keeps for itself lie below SIGRTMIN and are left alone.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,   SIGQUIT, SIGINT, SIGUSR1,   SIGUSR2,
                                  SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,    SIGSTKFLT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS, SIGXFSZ};
constexpr int kSessionSignals[] = {SIGTSTP, SIGCONT, SIGWINCH, SIGALRM, SIGPIPE};
constexpr int kMaxHandled = 64;
int gHandled[kMaxHandled];
struct sigaction gPrevious[kMaxHandled];
int gHandledCount = 0;

// The end of the time the current leave may spend writing.
long long gLeaveDeadline = 0;

// Writes without ever blocking for long: the descriptor is made non-blocking for the
// write (and given back its flags), and what the terminal has not taken by the leave's
// deadline is dropped. Async-signal-safe.
void WriteBounded(int fd, const char* data, std::size_t length) {
  if (fd < 0 || length == 0) return;
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const long long deadline = gLeaveDeadline;
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n > 0) {
      data += n;
      length -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) break;
    const long long left = deadline - MonotonicMs();
    if (left <= 0) break;
    pollfd wait{fd, POLLOUT, 0};
    poll(&wait, 1, static_cast<int>(left));
  }
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags);
}

void WriteControlBytes(const char* data, std::size_t length) { WriteBounded(gControlFd, data, length); }

// Control bytes written by the main code, which may wait for the terminal like any output.
void WriteControlNow(const char* data, std::size_t length) {
  while (gControlFd >= 0 && length > 0) {
    const ssize_t n = ::write(gControlFd, data, length);
    if (n > 0) {
      data += n;
      length -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR && gPending == 0) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd wait{gControlFd, POLLOUT, 0};
      poll(&wait, 1, 100);
    } else {
      return;
    }
  }
}

// A terminal that is not the controlling one has no foreground: job control never stops
// the program for using it.
bool InForeground() {
  if (!gInputIsTerminal) return true;
  const pid_t foreground = tcgetpgrp(gInputFd);
  return foreground < 0 || foreground == getpgrp();
}

// Async-signal-safe: also used by the SIGCONT handler. Nothing is touched in the
// background, where setting termios would stop the program.
bool EnterMode(bool afterChild = false) {
  if (gEntered) return true;
  if (!gActive || gInChild || !InForeground()) return false;
  if (gInputIsTerminal) tcsetattr(gInputFd, TCSANOW, &gProgramMode);
  gLeaveDeadline = MonotonicMs() + 200;
  const SwappedText<512>& modes = afterChild ? gChildEnterModes : gEnterModes;
  WriteControlBytes(modes.Data(), modes.Length());
  gEntered = 1;
  return true;
}

// How a leave happens.
constexpr int kLeaveEnding = 1;        // the program ends: the whole tail goes out
constexpr int kLeaveDiscardInput = 2;  // what was typed is thrown away
constexpr int kLeaveForChild = 4;      // a child program takes the terminal: the screen stays

void LeaveMode(int how) {
  gLeaveDeadline = MonotonicMs() + 200;
  // The tail belongs to the output whatever it is (the rows plain output still holds), once.
  if (!gTailWritten && ((how & kLeaveEnding) || !gTailOnlyAtEnd)) {
    gTailWritten = 1;
    WriteBounded(gOutputFd, gTail.Data(), gTail.Length());
  }
  if (!gEntered) return;
  gEntered = 0;
  const SwappedText<512>& modes = (how & kLeaveForChild) ? gChildLeaveModes : gLeaveModes;
  WriteControlBytes(modes.Data(), modes.Length());
  static constexpr char kReset[] = "\x1b[0m\x1b[?25h";
  if (gControlFd >= 0) WriteControlBytes(kReset, sizeof kReset - 1);
  if (gInputIsTerminal) {
    if (how & kLeaveDiscardInput) tcflush(gInputFd, TCIFLUSH);
    tcsetattr(gInputFd, TCSANOW, &gSaved);
  }
}

void SetHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

[[noreturn]] void EndBySignal(int signal) {
  LeaveMode(kLeaveEnding | kLeaveDiscardInput);
  SetHandler(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);
}

bool Writable(int fd) {
  if (fd < 0) return true;
  pollfd output{fd, POLLOUT, 0};
  return poll(&output, 1, 0) == 1 && (output.revents & POLLOUT);
}

void OnEndingSignal(int signal) {
  // Busy: the main code writes what it holds and ends at its next check; the alarm ends
  // it anyway should it be stuck. An output that takes nothing now cannot get it either.
  if (!gWaiting && gPending == 0 && Writable(gOutputFd)) {
    gPending = signal;
    alarm(1);
    return;
  }
  EndBySignal(gPending != 0 ? static_cast<int>(gPending) : signal);
}

void OnAlarm(int signal) {
  if (gPending != 0) {
    EndBySignal(gPending);
  } else {
    OnEndingSignal(signal);
  }
}

void OnFatalSignal(int signal) {
  const int savedErrno = errno;
  LeaveMode(kLeaveEnding);
  SetHandler(signal, SIG_DFL);
  raise(signal);  // delivered with the default action as the handler returns
  errno = savedErrno;
}

void OnStop(int) {
  const int savedErrno = errno;
  LeaveMode(0);
  SetHandler(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // the process stops here until SIGCONT, unless its group is orphaned
  SetHandler(SIGTSTP, OnStop);
  // Continued, or never stopped: the program's mode is back at once.
  if (EnterMode()) gRedraw = 1;
  errno = savedErrno;
}

void OnContinue(int) {
  const int savedErrno = errno;
  if (!gEntered && EnterMode()) gRedraw = 1;
  errno = savedErrno;
}

void OnResize(int) { gResized = 1; }

void LeaveAtExit() { LeaveMode(kLeaveEnding | kLeaveDiscardInput); }

void LeaveOnTerminate() {
  LeaveMode(kLeaveEnding | kLeaveDiscardInput);
  if (gPreviousTerminate != nullptr) gPreviousTerminate();
  std::abort();
}

void KeepPrevious(int signal) {
  if (gHandledCount == kMaxHandled) return;
  gHandled[gHandledCount] = signal;
  sigaction(signal, nullptr, &gPrevious[gHandledCount]);
  ++gHandledCount;
}

void InstallHandlers() {
  gHandledCount = 0;
  for (int signal : kEndingSignals) KeepPrevious(signal);
  for (int signal : kFatalSignals) KeepPrevious(signal);
  for (int signal : kSessionSignals) KeepPrevious(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) KeepPrevious(signal);
  for (int signal : kEndingSignals) SetHandler(signal, OnEndingSignal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) SetHandler(signal, OnEndingSignal);
  // A write to a closed pipe is the reader's choice to stop (the output sink hears of it as
  // EPIPE); a terminal never gives one, so there SIGPIPE comes from outside and ends the program.
  if (gOutputFd >= 0 && isatty(gOutputFd)) SetHandler(SIGPIPE, OnEndingSignal);
  for (int signal : kFatalSignals) SetHandler(signal, OnFatalSignal);
  SetHandler(SIGTSTP, OnStop);
  SetHandler(SIGCONT, OnContinue);
  SetHandler(SIGWINCH, OnResize);
  SetHandler(SIGALRM, OnAlarm);
  gPreviousTerminate = std::set_terminate(LeaveOnTerminate);
  static const bool registered = std::atexit(LeaveAtExit) == 0;
  (void)registered;
  gHandlersInstalled = true;
}

}  // namespace

TerminalSession::TerminalSession(int inputFd, int outputFd, bool sequences) {
  gInputFd = inputFd;
  gOutputFd = outputFd;
  gInputIsTerminal = isatty(inputFd) != 0;
  gControlFd = -1;
  if (!sequences) {
  } else if (isatty(outputFd)) {
    gControlFd = outputFd;
  } else if (gInputIsTerminal) {
    const int mode = fcntl(inputFd, F_GETFL);
    if (mode >= 0 && (mode & O_ACCMODE) != O_RDONLY) gControlFd = inputFd;
  }
  gHaveSaved = false;
  gRedraw = 0;
  gResized = 0;
  gPending = 0;
  gWaiting = 0;
  gInChild = 0;
  gEnterModes.Set({});
  gLeaveModes.Set({});
  gChildLeaveModes.Set({});
  gChildEnterModes.Set({});
  gTail.Set({});
}

TerminalSession::~TerminalSession() {
  LeaveMode(kLeaveEnding | kLeaveDiscardInput);
  gActive = 0;
  if (gHandlersInstalled) {
    for (int i = 0; i < gHandledCount; ++i) sigaction(gHandled[i], &gPrevious[i], nullptr);
    std::set_terminate(gPreviousTerminate);
    gHandlersInstalled = false;
  }
}

void TerminalSession::Enter() {
  if (gInputIsTerminal && !gHaveSaved && tcgetattr(gInputFd, &gSaved) == 0) {
    gHaveSaved = true;
    gProgramMode = gSaved;
    gProgramMode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    gProgramMode.c_lflag |= ISIG;
    gProgramMode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    gProgramMode.c_cc[VINTR] = _POSIX_VDISABLE;
    gProgramMode.c_cc[VQUIT] = _POSIX_VDISABLE;
    gProgramMode.c_cc[VMIN] = 1;
    gProgramMode.c_cc[VTIME] = 0;
  }
  gInputIsTerminal = gInputIsTerminal && gHaveSaved;
  if (!gHandlersInstalled) InstallHandlers();
  gActive = 1;
  EnterMode();
}

bool TerminalSession::TryEnter() { return EnterMode(); }

bool TerminalSession::Entered() { return gEntered != 0; }

void TerminalSession::Leave() { LeaveMode(0); }

void TerminalSession::LeaveForExit() { LeaveMode(kLeaveEnding | kLeaveDiscardInput); }

void TerminalSession::SuspendForChild() {
  // The child may have the terminal's foreground to itself: a resize meanwhile reaches only
  // it, so the size is looked at again when it has ended.
  if (!TerminalSize(gOutputFd, gChildColumns, gChildRows)) gChildColumns = gChildRows = 0;
  LeaveMode(kLeaveForChild);
  gInChild = 1;
  SetHandler(SIGTSTP, SIG_DFL);
  SetHandler(SIGCONT, SIG_DFL);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &gBreakBeforeChild);
  SetHandler(SIGQUIT, SIG_IGN);
}

int TerminalSession::ChildTerminal() {
  if (!gActive || !gInputIsTerminal || tcgetpgrp(gInputFd) != getpgrp()) return -1;
  return gInputFd;
}

// Called from the foreground, or from a group the terminal has just been taken from: the
// SIGTTOU a background group gets for it is held off.
void TerminalSession::GiveTerminalTo(int processGroup) {
  if (!gInputIsTerminal) return;
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  tcsetpgrp(gInputFd, processGroup != 0 ? processGroup : getpgrp());
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void TerminalSession::StopWithChild(int childGroup) {
  GiveTerminalTo(0);
  termios childModes{};
  const bool haveChildModes = tcgetattr(gInputFd, &childModes) == 0;
  gLeaveDeadline = MonotonicMs() + 200;
  WriteControlBytes(gChildStopModes.Data(), gChildStopModes.Length());
  if (gHaveSaved) tcsetattr(gInputFd, TCSANOW, &gSaved);
  // SIGTSTP takes its default action while a child runs: the program stops here, and the
  // shell has its prompt. An orphaned group is not stopped: it goes on at once.
  raise(SIGTSTP);
  // Continued in the background (bg): it stops again until it is in the foreground.
  for (int tries = 0; tcgetpgrp(gInputFd) != getpgrp() && tries < 600; ++tries) {
    raise(SIGTTIN);
    if (tcgetpgrp(gInputFd) != getpgrp()) usleep(100000);
  }
  gLeaveDeadline = MonotonicMs() + 200;
  WriteControlBytes(gChildResumeModes.Data(), gChildResumeModes.Length());
  if (haveChildModes) tcsetattr(gInputFd, TCSADRAIN, &childModes);
  GiveTerminalTo(childGroup);
  gChildStopped = 1;
  kill(-childGroup, SIGCONT);
}

bool TerminalSession::TakeChildStopped() {
  if (!gChildStopped) return false;
  gChildStopped = 0;
  return true;
}

void TerminalSession::SetChildStopSequences(std::string_view stop, std::string_view resume) {
  gChildStopModes.Set(stop);
  gChildResumeModes.Set(resume);
}

void TerminalSession::ResumeAfterChild() {
  if (gHandlersInstalled) {
    SetHandler(SIGTSTP, OnStop);
    SetHandler(SIGCONT, OnContinue);
    SetHandler(SIGQUIT, OnEndingSignal);
  }
  // SIGINT goes back to what the program had set (the break handler).
  sigaction(SIGINT, &gBreakBeforeChild, nullptr);
  gInChild = 0;
  int columns = 0, rows = 0;
  if (TerminalSize(gOutputFd, columns, rows) && (columns != gChildColumns || rows != gChildRows)) gResized = 1;
  if (EnterMode(true)) gRedraw = 1;
}

void TerminalSession::EndOnBreak() {
  if (gHandlersInstalled) SetHandler(SIGINT, OnEndingSignal);
}

void TerminalSession::PrepareChildProcess() {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal == SIGKILL || signal == SIGSTOP) continue;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

bool TerminalSession::TakeRedrawRequest() {
  if (!gRedraw) return false;
  gRedraw = 0;
  return true;
}

bool TerminalSession::TakeResize() {
  if (!gResized) return false;
  gResized = 0;
  return true;
}

void TerminalSession::SetModeSequences(std::string_view enter, std::string_view leave,
                                       std::string_view leaveForChild, std::string_view enterAfterChild) {
  gEnterModes.Set(enter);
  gLeaveModes.Set(leave);
  gChildLeaveModes.Set(leaveForChild);
  gChildEnterModes.Set(enterAfterChild);
}

void TerminalSession::SetTail(std::string_view bytes, bool onlyAtEnd) {
  gTailWritten = 1;
  gTail.Set(bytes);
  gTailOnlyAtEnd = onlyAtEnd;
  gTailWritten = 0;
}

void TerminalSession::WriteControl(std::string_view bytes) { WriteControlNow(bytes.data(), bytes.size()); }

int TerminalSession::ControlFd() { return gControlFd; }

bool TerminalSession::InputIsTerminal() { return gInputIsTerminal; }

int TerminalSession::PendingSignal() { return gPending; }

void TerminalSession::EndByPendingSignal() {
  const int signal = gPending != 0 ? static_cast<int>(gPending) : SIGTERM;
  EndBySignal(signal);
}

TerminalSession::WaitScope::WaitScope() {
  gWaiting = gWaiting + 1;
  if (gPending != 0) EndBySignal(gPending);
}

TerminalSession::WaitScope::~WaitScope() { gWaiting = gWaiting - 1; }

bool TerminalSession::TerminalSize(int fd, int& columns, int& rows) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}

}  // namespace venko
