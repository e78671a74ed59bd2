// The script machine, for tests: real files under a test's folders, but keys, time, disk
// states, sounds and child programs scripted and recorded, and the screen read back as rows
// of text and attributes, including every row that scrolled away.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "disk_image/image_drives.h"
#include "disk_image/mixed_dos_files.h"
#include "dos_view/drive_map.h"
#include "machine/machine.h"
#include "script/script_dos_files.h"

namespace venko {

class ScriptMachine : public Machine, private ScreenObserver {
 public:
  using Action = std::function<void(ScriptMachine&)>;
  // More vertical syncs than a test may wait (about eleven hours of the machine's time):
  // past it WaitVsync throws, so a run that waits for a key the script lacks ends the test.
  static constexpr long kVsyncLimit = 2'000'000;
  // Beeps with no key read and no wait between them, at most.
  static constexpr int kBeepLimit = 10'000;
  // A child program of the test: gets the argument words, gives the exit status.
  using ChildProgram = std::function<int(ScriptMachine&, const std::vector<std::string>&)>;

  // Arguments are the words after the program name, in Shift-JIS.
  ScriptMachine(std::vector<DriveMount> drives, const std::string& hostWorkingFolder,
                std::vector<std::string> arguments);

  // Setting the scene.
  void SetEnv(const std::string& name, const std::string& value) { environment_[name] = value; }
  void HoldKey(int keyCode) { matrix_[keyCode >> 3] |= static_cast<std::uint8_t>(1u << (keyCode & 7)); }
  void ReleaseKey(int keyCode) { matrix_[keyCode >> 3] &= static_cast<std::uint8_t>(~(1u << (keyCode & 7))); }
  // Called at every read of the key status table with the number of reads so far, so a
  // test can hold and release keys at a chosen moment of a run.
  void OnKeyPoll(std::function<void(ScriptMachine&, int)> hook) { pollHook_ = std::move(hook); }
  // Called at every ReadKey before the byte is taken, so a test can look at the screen
  // while the program waits for a key.
  void OnKeyRead(Action hook) { readHook_ = std::move(hook); }
  // Runs the action once, when the vertical-sync count reaches the given value.
  void AtVsync(long vsync, Action action) { atVsync_.push_back({vsync, std::move(action)}); }
  // Typed keys, read one byte at a time by ReadKey. While a typed key waits, its key is held
  // in the key status table; once read, it and the keys given with it (SHIFT for an
  // upper-case letter, CTRL for a control byte) stay held until the next read or the next
  // vertical-sync wait, so the checks right after a read see them, as on the real keyboard,
  // and a wait for SHIFT to be let go ends.
  void TypeKeys(const std::string& bytes);
  void TypeKey(char byte, std::initializer_list<int> alsoHeld);
  // CTRL with a letter key, as a terminal's Ctrl-H: the control byte, with CTRL and the
  // letter's key held (not the key that byte stands for in scripted input, 08h the BS key).
  void TypeControl(char letter);
  // An editing key: the bytes it produces are the ones assigned to it when it is read.
  void TypeAssignedKey(int keyNumber, std::initializer_list<int> alsoHeld = {});
  // The program started by RunProgram; without one a child "runs" and gives 0.
  void SetChildProgram(ChildProgram child) { child_ = std::move(child); }
  // Called by a child program: it could not be started, for the reason given (Shift-JIS).
  void FailStart(std::string name, std::string reason) {
    startFailure_ = ProgramOutcome{-1, std::move(name), std::move(reason)};
  }
  ScriptDosFiles& Files() { return files_; }

  // Reading back. Lines: every row that scrolled off the screen, then the rows on it down to
  // the last one that holds text or the cursor's, in Shift-JIS, trailing blanks trimmed.
  std::vector<std::string> Lines() const;
  // The same converted to UTF-8, for readable expectations.
  std::vector<std::string> Utf8Lines() const;
  // Every scrolled-off row with its attributes, then the screen's rows.
  const std::vector<ScreenRow>& ScrolledRows() const { return scrolled_; }
  // Beeps, tones, cursor, break, key assignments, the graphic and text planes, palette
  // writes, screen saves and child programs, in order ("beep", "cursor off", ...).
  const std::vector<std::string>& Events() const { return events_; }
  long VsyncCount() const { return vsyncs_; }
  // The lines written to standard error, in order.
  const std::vector<std::string>& ErrorLines() const { return errorLines_; }
  const std::uint8_t (&KeyAssignments() const)[kKeyAssignmentTableSize] { return assignments_; }

  // Machine
  DosFiles& Dos() override {
    if (mixed_) return *mixed_;
    return files_;
  }
  WalkAhead& Ahead() override { return files_; }
  TextScreen& Screen() override { return screen_; }
  void Present() override {}
  const std::vector<std::string>& Arguments() const override { return arguments_; }
  const char* GetEnv(std::string_view name) override;
  DosDate Today() override { return today_; }
  void WriteError(std::string_view line) override { errorLines_.emplace_back(line); }
  std::uint8_t KeyMatrixByte(int index) override;
  bool KeyWaiting() override { return !typed_.empty(); }
  int ReadKey() override;
  void FlushKeyboard() override;
  // The SHIFT and CTRL that a typed byte implies (KeysOfByte) are let go; keys a test
  // names as held with it stay held until the next read.
  void KeyTaken() override;
  void SetBreakIgnored(bool ignored) override { events_.push_back(ignored ? "break ignored" : "break restored"); }
  void ReadKeyAssignments(std::uint8_t (&table)[kKeyAssignmentTableSize]) override;
  void WriteKeyAssignments(const std::uint8_t (&table)[kKeyAssignmentTableSize]) override;
  void WriteKeyAssignment(int keyNumber, const std::uint8_t (&codes)[kKeyAssignmentSize]) override;
  void SetCursorVisible(bool visible) override { events_.push_back(visible ? "cursor on" : "cursor off"); }
  void WaitVsync(int count) override;
  void ToneOn(int hertz) override { events_.push_back("tone " + std::to_string(hertz)); }
  void ToneOff() override { events_.push_back("tone off"); }
  void Beep() override;
  bool HasGraphicPlane() const override { return true; }
  ViewSize VisibleSize() override { return view_; }
  // The size of the terminal the screen is seen through (80 x 25 unless set).
  void SetVisibleSize(int columns, int rows) { view_ = {columns, rows}; }
  void SetGraphicsVisible(bool visible) override { events_.push_back(visible ? "graphics on" : "graphics off"); }
  void SetTextVisible(bool visible) override { events_.push_back(visible ? "text on" : "text off"); }
  void PrepareGraphicPlane() override { events_.push_back("graphic plane"); }
  void SetBackground(int red, int green, int blue) override;
  void ScreenSaved() override { events_.push_back("screen saved"); }
  void ScreenRestored() override { events_.push_back("screen restored"); }
  ProgramOutcome RunProgram(const std::vector<std::string>& arguments) override;
  int StrokeBytesLeft() override { return static_cast<int>(pendingBytes_.size()); }

 private:
  struct TypedKey {
    char byte;
    int assignedKey;  // 0, or the editing key whose assigned bytes are read
    std::vector<int> held;
    bool byteKeyHeld = true;  // the key of the byte itself is held with it
    std::vector<int> inferred;  // SHIFT and CTRL of the byte itself
  };
  struct Timed {
    long when;
    Action action;
  };

  void RowScrolledOut(const ScreenRow& row) override { scrolled_.push_back(row); }
  void RowChanged(int) override {}
  void ScreenReplaced() override {}
  void Bell() override { events_.push_back("bell"); }
  static void RunDue(std::vector<Timed>& timeline, long now, ScriptMachine& machine);
  void SetKeyOfTyped(const TypedKey& key, bool held);

  // Drives that name disk images go to the image view, beside the folders'.
  SplitDrives split_;
  ScriptDosFiles files_;
  std::unique_ptr<MixedDosFiles> mixed_;
  TextScreen screen_;
  std::vector<std::string> arguments_;
  std::map<std::string, std::string, std::less<>> environment_;
  DosDate today_{1994, 3, 5, 6};
  std::uint8_t matrix_[16] = {};
  int polls_ = 0;
  std::function<void(ScriptMachine&, int)> pollHook_;
  Action readHook_;
  std::vector<Timed> atVsync_;
  std::deque<TypedKey> typed_;
  std::deque<char> pendingBytes_;  // the rest of a multi-byte assigned key
  std::vector<int> heldByRead_;    // keys held because of the key read last
  std::vector<int> inferredByRead_;  // of those, the modifiers its byte implies
  int beepsInARow_ = 0;
  std::uint8_t assignments_[kKeyAssignmentTableSize] = {};
  ChildProgram child_;
  std::optional<ProgramOutcome> startFailure_;
  std::vector<ScreenRow> scrolled_;
  std::vector<std::string> events_;
  std::vector<std::string> errorLines_;
  long vsyncs_ = 0;
  ViewSize view_;
};

}  // namespace venko
