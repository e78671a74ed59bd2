// Runs a built program on a pseudo-terminal that records every byte the program writes to
// it, answers the terminal queries it is told to answer, takes typed bytes and signals, and
// gives the terminal's modes back for comparison (what `stty -g` shows).
//
// The program runs as a job of a small session: a session leader owns the terminal and starts
// the program in a process group of its own, in the foreground (or not), so job control acts
// on it as under a shell. With `orphaned` the program is the session leader itself, as under
// `script -qc`, where a stop signal cannot stop it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace venko::testing {

struct PtyOptions {
  std::vector<std::string> arguments;  // after the program name
  std::vector<std::string> environment = {"LC_ALL=C.UTF-8", "TZ=UTC", "TERM=xterm-256color"};
  std::string workingFolder = ".";
  int columns = 80;
  int rows = 25;
  bool foreground = true;
  bool orphaned = false;
  // Standard input from /dev/null, or standard output into this file, instead of the terminal.
  bool inputNull = false;
  std::string outputFile;
  // What the recording terminal answers. Every query gets its answer only when set; the
  // device attributes (CSI c) are answered unless answerDeviceAttributes is false.
  bool answerDeviceAttributes = true;
  bool answerKeyboardProtocol = false;
  bool answerSynchronizedOutput = false;
  std::optional<std::string> answerBackground;  // e.g. "rgb:1234/5678/9abc"
  // The answers come this long after their query (a slow link).
  int answerDelayMs = 0;
  // Nothing is read from the terminal: its output stalls once its buffer is full.
  bool stallOutput = false;
  // The terminal takes at most this many bytes a second (0: as fast as they come), as a
  // terminal emulator that is slower than the program does.
  long readBytesPerSecond = 0;
};

class PtyProcess {
 public:
  PtyProcess(const std::string& program, const PtyOptions& options);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  // The terminal's modes before the program started.
  const termios& ModesBefore() const { return before_; }
  termios ModesNow() const;
  // The terminal's device name (for `stty -F`).
  std::string TerminalName() const;
  static bool SameModes(const termios& a, const termios& b);

  // Reads what the program writes until `text` has appeared (after `from`), or the time is up.
  bool WaitFor(const std::string& text, int milliseconds = 10000, std::size_t from = 0);
  // Reads for a while.
  void Pump(int milliseconds);
  void Type(const std::string& bytes);
  void Signal(int signal);
  // Makes the program's process group the terminal's foreground (as `fg` would).
  void BringToForeground();
  // Waits until the program has stopped (SIGTSTP); false after the time is up.
  bool WaitStopped(int milliseconds = 5000);
  // Waits for the end; the exit status, or 128 + the signal; -1 when it did not end in time.
  int Wait(int milliseconds = 10000);
  const std::string& Output() const { return output_; }
  // Bytes typed that nobody has read.
  int PendingInput() const;
  pid_t ProgramPid() const { return program_; }
  // True when the last cursor show/hide sequence written shows the cursor (or there is none).
  bool CursorVisible() const;

 private:
  void Answer();
  void PumpSlowly(long long deadline);
  void SendDueAnswers();

  PtyOptions options_;
  int master_ = -1;
  int slave_ = -1;
  pid_t leader_ = -1;
  pid_t program_ = -1;
  int status_ = -1;
  bool ended_ = false;
  termios before_{};
  std::string output_;
  std::size_t answered_ = 0;  // output scanned for queries up to here
  long long readingSinceMs_ = -1;  // where a limited reading speed counts from
  std::size_t slowlyRead_ = 0;
  std::vector<std::pair<long long, std::string>> delayedAnswers_;  // when, what
};

}  // namespace venko::testing
