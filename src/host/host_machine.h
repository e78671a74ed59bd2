// The Linux machine: drives from VENKO_DRIVES over real folders, the screen model shown on the
// terminal or as plain lines, real time, and the break key taken as STOP.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/output_sink.h"
#include "host/tick_flag.h"
#include "machine/machine.h"
#include "disk_image/mixed_dos_files.h"
#include "dos_view/posix_dos_files.h"

namespace venko {

class HostKeyboard;
class HostRenderer;
class TerminalSession;
class TerminalSink;

// What the machine serves: the finder (drives, keys typed on the terminal) or the
// customizer (the screen alone: no drive map is read, no DOS view is built, and the terminal
// is left as it is). The customizer sees the machine only as a ProgramConsole.
enum class HostUse { kFinder, kCustomizer };

class HostMachine : public Machine {
 public:
  // Reads the locale, the drive map and the arguments; throws std::runtime_error with a
  // message for a bad VENKO_DRIVES.
  HostMachine(int argc, char** argv, HostUse use = HostUse::kFinder);
  ~HostMachine() override;

  // Writes what is still on the screen (plain output) and puts the terminal back.
  void Finish();
  // The errno of a failed write to standard output (0: none, or a closed pipe, which is the
  // reader's choice). The run stops as STOP stops it once the output failed.
  int OutputError() const { return sink_.Error(); }
  // VENKO_LASTDIR named a file that could not be written (Finish said so on standard error).
  bool LastDirectoryFailed() const { return lastDirectoryFailed_; }
  bool ShiftJisLocale() const { return shiftJisLocale_; }

  DosFiles& Dos() override;
  WalkAhead& Ahead() override { return Files(); }
  TextScreen& Screen() override { return screen_; }
  void Present() override;
  const std::vector<std::string>& Arguments() const override { return arguments_; }
  const char* GetEnv(std::string_view name) override;
  DosDate Today() override;
  void WriteError(std::string_view line) override;
  std::uint8_t KeyMatrixByte(int index) override;
  bool KeysWorthReading(std::uint16_t tableBytes) override;
  bool KeyWaiting() override;
  int ReadKey() override;
  void FlushKeyboard() override;
  int StrokeBytesLeft() override;
  void KeyTaken() override;
  void SetBreakIgnored(bool ignored) override;
  void ReadKeyAssignments(std::uint8_t (&table)[kKeyAssignmentTableSize]) override;
  void WriteKeyAssignments(const std::uint8_t (&table)[kKeyAssignmentTableSize]) override;
  void WriteKeyAssignment(int keyNumber, const std::uint8_t (&codes)[kKeyAssignmentSize]) override;
  void SetCursorVisible(bool visible) override;
  void WaitVsync(int count) override;
  void ToneOn(int) override {}
  void ToneOff() override {}
  void Beep() override;
  bool HasGraphicPlane() const override { return tintShown_; }
  ViewSize VisibleSize() override;
  void SetGraphicsVisible(bool visible) override;
  void SetTextVisible(bool visible) override;
  void PrepareGraphicPlane() override;
  void SetBackground(int red, int green, int blue) override;
  void ScreenSaved() override;
  void ScreenRestored() override;
  ProgramOutcome RunProgram(const std::vector<std::string>& arguments) override;

  // Around a child program that shares the terminal: SuspendForChild shows the model, pops
  // the keyboard protocol, leaves the program's modes (alternate screen, tint, focus
  // reports), puts back the terminal's own termios and makes job-control signals take their
  // default action (SIGINT and SIGQUIT are ignored by this process meanwhile). The child
  // calls TerminalSession::PrepareChildProcess between fork and exec. ResumeAfterChild puts
  // the program's mode back (raw input, the modes pushed again, alternate screen if it was
  // on) and redraws the screen from the model.
  void SuspendForChild();
  void WriteLastDirectory();
  void ResumeAfterChild();

 private:
  // The terminal modes the program has on; their enter and leave sequences are kept in
  // the session so that every exit (a signal too) can undo them.
  struct Modes {
    bool keyboardProtocol = false;  // kitty flags pushed
    bool focusReports = false;
    bool bracketedPaste = false;
    bool synchronizedOutput = false;
    bool alternateScreen = false;  // the screen was saved: the model is on the alternate screen
    bool textHidden = false;       // the screen saver's text off
    bool tintWritten = false;      // an OSC 11 went out: the original colour is owed
    bool tintOn = false;           // the graphic plane is shown with `palette`
    bool paletteSet = false;
    int palette[3] = {0, 0, 0};  // entry 0, intensities 0..15
  };

  // A few times a second while the searches poll: show the output, read typed keys, follow
  // the terminal's size and the process's place in the foreground.
  void Tick();
  void StartDrives(std::vector<DriveMount> drives, const std::string& workingFolder);
  // The DOS view; a machine of customizer use has none (logic_error).
  PosixDosFiles& Files();
  void SetTerminalKeyAssignments();
  void StartTerminal(bool readKeys);
  void UpdateModeSequences();
  std::string TintSequence() const;
  std::string OriginalBackgroundSequence() const;
  void WriteModes(std::string_view bytes);
  void CheckPendingSignal();
  void FollowTerminal();
  void StartKeyboard(bool readKeys);
  bool KeysReadable() const;
  void LookAtKeys(long long nowMs);
  void TakeKeyMatrix(long long nowMs);
  void PollKeyboard(long long nowMs);
  bool StopSeenWhileWriting();
  void ResumeOutput(bool atEnd = false);
  void SetUpTerminal();
  void OweAnswers();
  void TakeLateAnswers(long long nowMs);
  void DrainLateAnswers();

  bool shiftJisLocale_ = false;
  std::unique_ptr<PosixDosFiles> files_;  // none for the customizer
  std::unique_ptr<MixedDosFiles> mixed_;  // only where a drive is a disk image
  TextScreen screen_;
  FdSink sink_{1};
  std::unique_ptr<TerminalSink> terminalSink_;  // standard output that is a terminal
  std::unique_ptr<HostRenderer> renderer_;
  std::vector<std::string> arguments_;
  std::map<std::string, std::string, std::less<>> environment_;

  bool finished_ = false;
  bool lastDirectoryFailed_ = false;
  bool mainScreenMoved_ = false;  // a stopped child gave the shell the main screen meanwhile
  std::string errorText_;  // lines for standard error, written at Finish
  bool terminal_ = false;    // standard output is a terminal drawn with escape sequences
  bool tintShown_ = false;   // the background tint can be shown (a colour terminal)
  bool canQuery_ = false;    // the terminal's answers can be read from standard input
  bool tintQueried_ = false;
  bool askKeyboard_ = false;      // the terminal is asked whether it speaks the kitty protocol
  bool setUpOwed_ = false;        // the terminal has not been asked yet (a start in the background)
  bool backgroundWanted_ = false;  // the tint wants the terminal's colour once it can be asked
  // How long answers to a query may still come after it was sent.
  static constexpr long long kLateAnswersMs = 3000;
  // How long the output at the end may wait for a terminal that takes nothing.
  static constexpr int kLastOutputMs = 1000;
  long long answersAskedMs_ = 0;
  bool haveBackground_ = false;
  int background_[3] = {0, 0, 0};  // the terminal's own colour, 16 bits per channel
  Modes modes_;
  long long lastTickMs_ = 0;
  TickFlag tickDue_;  // raised every few milliseconds: the clock is worth reading
  long long vsyncOrigin_ = 0;  // ns of the monotonic clock where the vertical syncs count from
  std::unique_ptr<TerminalSession> session_;
  std::unique_ptr<HostKeyboard> keyboard_;
  std::uint8_t matrix_[16] = {};  // the key status table as of the last look at the keys
  // Bytes of the table (bit i for byte i) that read 0 when they were last read, with no look
  // at the keys since: they would read 0 again.
  std::uint16_t quietBytes_ = 0;
  std::uint8_t keyAssignments_[kKeyAssignmentTableSize] = {};  // what each editing key sends
};

}  // namespace venko
