// Puts the terminal into the program's mode and gives it back on every exit. The state lives
// where the signal handlers reach it; one session at a time.
//
// Leave() restores everything Enter changed: the output's tail (a fresh line below the
// output, or the rows of plain output still held), the modes' leave sequence (keyboard
// protocol popped, background colour given back, main screen), colours reset, cursor shown,
// the original termios. It is idempotent and async-signal-safe, and it never blocks: its
// writes are non-blocking and bounded in time, termios is set with TCSANOW.
//
// Handlers: every signal whose default action ends the process is caught. SIGTERM, SIGHUP,
// SIGQUIT, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGALRM
// from outside, the real-time signals, SIGPIPE while the output is a terminal (and SIGINT,
// unless the machine takes it as the STOP key) end the program at once during a wait (see
// WaitScope) and otherwise at the next CheckPendingSignal of the main code, so that the
// output held back is written first (a one-second alarm ends it regardless); SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS and SIGXFSZ leave at once. Then the
// default action, so the program ends by the signal. SIGTSTP leaves
// and stops; when the stop does not happen (an orphaned process group) or SIGCONT comes, the
// program's mode is back at once and a redraw is asked for. Started in the background, the
// session touches the terminal's modes only once the program is in the foreground.
#pragma once

#include <string_view>

namespace venko {

class TerminalSession {
 public:
  // Keys come from inputFd; its modes are changed only when it is a terminal. Mode
  // sequences go to outputFd when that is a terminal, else to inputFd when that is a
  // terminal open for writing, and nowhere without `sequences` (a dumb terminal); the tail
  // goes to outputFd whatever it is.
  TerminalSession(int inputFd, int outputFd, bool sequences = true);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // The program's mode: the input without echo, line editing, flow control, CR mapping and
  // the break and quit characters (Ctrl-C and Ctrl-\ arrive as bytes; Ctrl-Z still
  // suspends); reads wait for one byte. Writes the modes' enter sequence. The terminal's own
  // modes are saved on the first call. Installs the handlers on the first call. In the
  // background nothing is changed until TryEnter finds the program in the foreground.
  void Enter();
  // Enters when the program has come to the foreground since; true when in the mode.
  static bool TryEnter();
  // In the program's mode now: keys may be read from the input terminal.
  static bool Entered();
  static void Leave();
  // Leave, and the terminal's pending input discarded: nothing typed reaches the shell.
  static void LeaveForExit();

  // Around a child program: leave (the tail, the child's leave sequence, the original termios), SIGTSTP
  // and SIGCONT back to their defaults and SIGINT and SIGQUIT ignored while the child runs;
  // then the handlers and the program's mode back (call RequestRedraw's taker afterwards).
  static void SuspendForChild();
  static void ResumeAfterChild();
  // Job control around a child program, as a shell does it, so that Ctrl-Z stops the child
  // and the program together and fg brings both back. ChildTerminal gives the terminal a
  // child's process group is to be put in the foreground of, or -1 (keys piped in, no
  // terminal, the program not in the foreground): the child then stays in the program's
  // group. GiveTerminalTo puts a group in the terminal's foreground (the program's own
  // with 0). After a child stopped (the terminal's Ctrl-Z): StopWithChild takes the
  // terminal back, leaves the child's screen for the shell (the main screen back, the
  // user's termios), stops the program, and once it is continued in the foreground puts
  // the child's screen, its termios and its group in the foreground back and continues it.
  static int ChildTerminal();
  static void GiveTerminalTo(int processGroup);
  static void StopWithChild(int childGroup);
  // True once after StopWithChild: the shell wrote on the main screen meanwhile.
  static bool TakeChildStopped();
  // What StopWithChild writes to leave the child's screen and to come back to it.
  static void SetChildStopSequences(std::string_view stop, std::string_view resume);

  // SIGINT ends the program as SIGTERM does (its handling while the program has it as the
  // STOP key is the machine's).
  static void EndOnBreak();
  // In the forked child before exec: every signal's default disposition, an empty mask.
  static void PrepareChildProcess();

  // True once after SIGCONT or a failed stop brought the mode back: the caller redraws.
  static bool TakeRedrawRequest();
  // True once after SIGWINCH.
  static bool TakeResize();

  // The modes the program has on: written by Enter (and again after a suspend), and
  // their undoing written by Leave before the colours are reset; for a child program the
  // undoing keeps the screen the child is to write on (leaveForChild), and the entry after
  // it keeps what the child wrote there (enterAfterChild). Cut at 512 bytes.
  static void SetModeSequences(std::string_view enter, std::string_view leave, std::string_view leaveForChild = {},
                               std::string_view enterAfterChild = {});
  // Bytes that Leave writes first, to the output, once: what brings the output to its end
  // (set by the renderer after each flush; empty once it has finished). With onlyAtEnd
  // they go out only when the program ends (the rows plain output still holds), not at a
  // suspend. Cut at 16 KiB.
  static void SetTail(std::string_view bytes, bool onlyAtEnd = false);
  // Writes bytes to the terminal that takes the modes (nothing when there is none).
  static void WriteControl(std::string_view bytes);
  // The descriptor mode sequences go to, or -1.
  static int ControlFd();
  static bool InputIsTerminal();

  // A termination signal that came while the program was busy, 0 when none.
  static int PendingSignal();
  // Ends the program by the pending signal: Leave, the default action.
  [[noreturn]] static void EndByPendingSignal();

  // While one exists, the program waits (a sleep, a key): a termination signal ends it at
  // once, since nothing is held back.
  class WaitScope {
   public:
    WaitScope();
    ~WaitScope();
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;
  };

  // The terminal's size on a descriptor; false when it is not known.
  static bool TerminalSize(int fd, int& columns, int& rows);
};

}  // namespace venko
