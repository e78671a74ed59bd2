// The Linux machine: drives from VENKO_DRIVES over real folders, the screen model shown on the
// terminal or as plain lines, real time, and the break key taken as STOP.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/output_sink.h"
#include "machine/machine.h"
#include "machine/posix_dos_files.h"

namespace venko {

class HostRenderer;
class TerminalSession;

// What the machine serves: the finder (drives, keys typed on the terminal) or the
// customizer (the screen alone: no drive map is read and the terminal is left as it is).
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
  bool ShiftJisLocale() const { return shiftJisLocale_; }

  DosFiles& Dos() override { return *files_; }
  TextScreen& Screen() override { return screen_; }
  void Present() override;
  const std::vector<std::string>& Arguments() const override { return arguments_; }
  const char* GetEnv(std::string_view name) override;
  DosDate Today() override;
  void WriteError(std::string_view line) override;
  std::uint8_t KeyMatrixByte(int index) override;
  bool KeyWaiting() override;
  int ReadKey() override;
  void FlushKeyboard() override {}
  void SetBreakIgnored(bool ignored) override;
  void ReadKeyAssignments(std::uint8_t (&table)[kKeyAssignmentTableSize]) override;
  void WriteKeyAssignments(const std::uint8_t (&table)[kKeyAssignmentTableSize]) override;
  void WriteKeyAssignment(int keyNumber, const std::uint8_t (&codes)[kKeyAssignmentSize]) override;
  void SetCursorVisible(bool visible) override;
  void WaitVsync(int count) override;
  void ToneOn(int) override {}
  void ToneOff() override {}
  void Beep() override;
  bool HasGraphicPlane() const override { return false; }
  void SetGraphicsVisible(bool) override {}
  void SetTextVisible(bool) override {}
  void PrepareGraphicPlane() override {}
  void SetBackground(int, int, int) override {}
  void ScreenSaved() override { Present(); }
  void ScreenRestored() override { Present(); }
  int RunProgram(const std::vector<std::string>& arguments) override;

 private:
  bool shiftJisLocale_ = false;
  std::unique_ptr<PosixDosFiles> files_;
  TextScreen screen_;
  FdSink sink_{1};
  std::unique_ptr<HostRenderer> renderer_;
  std::vector<std::string> arguments_;
  std::map<std::string, std::string, std::less<>> environment_;
  // A few times a second while the searches poll: show the output, read typed keys.
  void Tick();
  void SetTerminalKeyAssignments();
  void SuspendForChild();
  void ResumeAfterChild();

  bool finished_ = false;
  std::string errorText_;  // lines for standard error, written at Finish
  bool terminal_ = false;
  long long lastTickMs_ = 0;
  std::unique_ptr<TerminalSession> session_;  // keys typed on the terminal (both ends one)
  std::uint8_t typedMatrix_[16] = {};
  std::uint8_t keyAssignments_[kKeyAssignmentTableSize] = {};  // what each editing key sends          // keys typed since the last tick, held until the next
};

}  // namespace venko
