// Puts the terminal into the program's mode and back. Leave() restores everything Enter
// changed; it is idempotent and async-signal-safe (write(2) and tcsetattr only), and runs
// at normal exit, from std::terminate, and on SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS,
// SIGILL, SIGFPE and SIGABRT (which then take their default action). SIGTSTP leaves and
// stops; SIGCONT enters again and asks for a full redraw. One session at a time.
#pragma once

#include <string_view>

namespace venko {

class TerminalSession {
 public:
  // Keys come from inputFd; its modes are changed only when it is a terminal. The restore
  // bytes go to outputFd only when that is a terminal.
  TerminalSession(int inputFd, int outputFd);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // The program's input mode: no echo, no line editing, no signals from keys (Ctrl-C
  // arrives as a byte), no flow control, CR kept as CR; reads wait for one byte. The
  // terminal's own modes are saved on the first call. Installs the handlers.
  void Enter();
  // Restores termios, shows the cursor, resets colours. Safe in a signal handler.
  static void Leave();
  // Hides the cursor while in the program's mode (Leave shows it again).
  void SetCursorHidden(bool hidden);
  // True once after SIGCONT brought the program back: the caller redraws everything.
  static bool TakeRedrawRequest();
  // Bytes Leave writes before its own, for modes started later (keyboard protocol pop,
  // background colour, main screen). Cut at 256 bytes.
  static void SetLeaveSequence(std::string_view bytes);
  // The terminal's size on a descriptor; false when it is not known.
  static bool TerminalSize(int fd, int& columns, int& rows);
};

}  // namespace venko
