// The script machine, for tests: real files under a test's folders, but keys, time, disk
// states and sounds scripted and recorded, and the screen read back as rows of text and
// attributes, including every row that scrolled away.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "machine/drive_map.h"
#include "machine/machine.h"
#include "machine/posix_dos_files.h"

namespace venko {

class ScriptMachine : public Machine, private ScreenObserver {
 public:
  // Arguments are the words after the program name, in Shift-JIS.
  ScriptMachine(std::vector<DriveMount> drives, const std::string& hostWorkingFolder,
                std::vector<std::string> arguments);

  // Setting the scene.
  void SetEnv(const std::string& name, const std::string& value) { environment_[name] = value; }
  void SetToday(DosDate today) { today_ = today; }
  void HoldKey(int keyCode) { matrix_[keyCode >> 3] |= static_cast<std::uint8_t>(1u << (keyCode & 7)); }
  void ReleaseKey(int keyCode) { matrix_[keyCode >> 3] &= static_cast<std::uint8_t>(~(1u << (keyCode & 7))); }
  // Called at every read of the key status table with the number of reads so far, so a
  // test can hold and release keys at a chosen moment of a run.
  void OnKeyPoll(std::function<void(ScriptMachine&, int)> hook) { pollHook_ = std::move(hook); }
  void TypeKeys(const std::string& bytes) { typed_.insert(typed_.end(), bytes.begin(), bytes.end()); }
  PosixDosFiles& Files() { return files_; }

  // Reading back. Lines: every row that scrolled off the screen, then the rows on it down to
  // the last one that holds text or the cursor's, in Shift-JIS, trailing blanks trimmed.
  std::vector<std::string> Lines() const;
  // The same converted to UTF-8, for readable expectations.
  std::vector<std::string> Utf8Lines() const;
  // Every scrolled-off row with its attributes, then the screen's rows.
  const std::vector<ScreenRow>& ScrolledRows() const { return scrolled_; }
  // Beeps, tones, cursor, break and background changes in order ("beep", "cursor off", ...).
  const std::vector<std::string>& Events() const { return events_; }
  long VsyncCount() const { return vsyncs_; }

  // Machine
  DosFiles& Dos() override { return files_; }
  TextScreen& Screen() override { return screen_; }
  void Present() override {}
  const std::vector<std::string>& Arguments() const override { return arguments_; }
  const char* GetEnv(std::string_view name) override;
  DosDate Today() override { return today_; }
  std::uint8_t KeyMatrixByte(int index) override;
  bool KeyWaiting() override { return !typed_.empty(); }
  int ReadKey() override;
  void FlushKeyboard() override { typed_.clear(); }
  void SetBreakIgnored(bool ignored) override { events_.push_back(ignored ? "break ignored" : "break restored"); }
  void SetCursorVisible(bool visible) override { events_.push_back(visible ? "cursor on" : "cursor off"); }
  void WaitVsync(int count) override { vsyncs_ += count; }
  void ToneOn(int hertz) override { events_.push_back("tone " + std::to_string(hertz)); }
  void ToneOff() override { events_.push_back("tone off"); }
  void Beep() override { events_.push_back("beep"); }
  bool HasGraphicPlane() const override { return true; }
  void SetGraphicsVisible(bool visible) override { events_.push_back(visible ? "graphics on" : "graphics off"); }
  void SetBackground(int red, int green, int blue) override;

 private:
  void RowScrolledOut(const ScreenRow& row) override { scrolled_.push_back(row); }
  void RowChanged(int) override {}
  void ScreenReplaced() override {}
  void Bell() override { events_.push_back("bell"); }

  PosixDosFiles files_;
  TextScreen screen_;
  std::vector<std::string> arguments_;
  std::map<std::string, std::string, std::less<>> environment_;
  DosDate today_{1994, 3, 5, 6};
  std::uint8_t matrix_[16] = {};
  int polls_ = 0;
  std::function<void(ScriptMachine&, int)> pollHook_;
  std::deque<char> typed_;
  std::vector<ScreenRow> scrolled_;
  std::vector<std::string> events_;
  long vsyncs_ = 0;
};

}  // namespace venko
