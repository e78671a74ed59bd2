#include "host/terminal_session.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace venko {
namespace {

// The session's state lives here, where the signal handlers can reach it.
int gInputFd = -1;
int gOutputFd = -1;
bool gInputIsTerminal = false;
bool gOutputIsTerminal = false;
termios gSaved{};
bool gHaveSaved = false;
termios gProgramMode{};
volatile sig_atomic_t gActive = 0;   // between Enter and the end of the session
volatile sig_atomic_t gEntered = 0;  // the terminal is in the program's mode now
volatile sig_atomic_t gCursorHidden = 0;
volatile sig_atomic_t gRedraw = 0;
char gLeaveSequence[256];
std::size_t gLeaveLength = 0;
bool gHandlersInstalled = false;
std::terminate_handler gPreviousTerminate = nullptr;

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
struct sigaction gPreviousFatal[std::size(kFatalSignals)];
struct sigaction gPreviousTstp;
struct sigaction gPreviousCont;

void WriteAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n > 0) {
      data += n;
      length -= static_cast<std::size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      return;
    }
  }
}

void WriteText(const char* text) {
  if (gOutputIsTerminal) WriteAll(gOutputFd, text, std::strlen(text));
}

// Async-signal-safe: also used by the SIGCONT handler.
void EnterMode() {
  if (gInputIsTerminal) tcsetattr(gInputFd, TCSADRAIN, &gProgramMode);
  if (gCursorHidden) WriteText("\x1b[?25l");
  gEntered = 1;
}

void SetHandler(int signal, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, previous);
}

void OnFatalSignal(int signal) {
  const int savedErrno = errno;
  TerminalSession::Leave();
  SetHandler(signal, SIG_DFL, nullptr);
  raise(signal);  // delivered with the default action as the handler returns
  errno = savedErrno;
}

void OnStop(int) {
  const int savedErrno = errno;
  TerminalSession::Leave();
  SetHandler(SIGTSTP, SIG_DFL, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // the process stops here until SIGCONT
  SetHandler(SIGTSTP, OnStop, nullptr);
  errno = savedErrno;
}

void OnContinue(int) {
  const int savedErrno = errno;
  if (gActive && !gEntered) {
    EnterMode();
    gRedraw = 1;
  }
  errno = savedErrno;
}

void LeaveAtExit() { TerminalSession::Leave(); }

void LeaveOnTerminate() {
  TerminalSession::Leave();
  if (gPreviousTerminate != nullptr) gPreviousTerminate();
  std::abort();
}

}  // namespace

TerminalSession::TerminalSession(int inputFd, int outputFd) {
  gInputFd = inputFd;
  gOutputFd = outputFd;
  gInputIsTerminal = isatty(inputFd) != 0;
  gOutputIsTerminal = isatty(outputFd) != 0;
  gHaveSaved = false;
  gCursorHidden = 0;
  gRedraw = 0;
}

TerminalSession::~TerminalSession() {
  Leave();
  gActive = 0;
  if (gHandlersInstalled) {
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &gPreviousFatal[i], nullptr);
    sigaction(SIGTSTP, &gPreviousTstp, nullptr);
    sigaction(SIGCONT, &gPreviousCont, nullptr);
    std::set_terminate(gPreviousTerminate);
    gHandlersInstalled = false;
  }
}

void TerminalSession::Enter() {
  if (gInputIsTerminal && !gHaveSaved && tcgetattr(gInputFd, &gSaved) == 0) {
    gHaveSaved = true;
    gProgramMode = gSaved;
    gProgramMode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    gProgramMode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    gProgramMode.c_cc[VMIN] = 1;
    gProgramMode.c_cc[VTIME] = 0;
  }
  gInputIsTerminal = gInputIsTerminal && gHaveSaved;
  if (!gHandlersInstalled) {
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) SetHandler(kFatalSignals[i], OnFatalSignal, &gPreviousFatal[i]);
    SetHandler(SIGTSTP, OnStop, &gPreviousTstp);
    SetHandler(SIGCONT, OnContinue, &gPreviousCont);
    gPreviousTerminate = std::set_terminate(LeaveOnTerminate);
    static const bool registered = std::atexit(LeaveAtExit) == 0;
    (void)registered;
    gHandlersInstalled = true;
  }
  gActive = 1;
  if (!gEntered) EnterMode();
}

void TerminalSession::Leave() {
  if (!gEntered) return;
  gEntered = 0;
  if (gOutputIsTerminal) {
    WriteAll(gOutputFd, gLeaveSequence, gLeaveLength);
    WriteText("\x1b[0m\x1b[?25h");
  }
  if (gInputIsTerminal) tcsetattr(gInputFd, TCSADRAIN, &gSaved);
}

void TerminalSession::SetCursorHidden(bool hidden) {
  if (gCursorHidden == (hidden ? 1 : 0)) return;
  gCursorHidden = hidden ? 1 : 0;
  if (gEntered) WriteText(hidden ? "\x1b[?25l" : "\x1b[?25h");
}

bool TerminalSession::TakeRedrawRequest() {
  if (!gRedraw) return false;
  gRedraw = 0;
  return true;
}

void TerminalSession::SetLeaveSequence(std::string_view bytes) {
  gLeaveLength = std::min(bytes.size(), sizeof gLeaveSequence);
  std::memcpy(gLeaveSequence, bytes.data(), gLeaveLength);
}

bool TerminalSession::TerminalSize(int fd, int& columns, int& rows) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}

}  // namespace venko
