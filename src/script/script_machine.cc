#include "script/script_machine.h"

#include "machine/charset.h"

namespace venko {

ScriptMachine::ScriptMachine(std::vector<DriveMount> drives, const std::string& hostWorkingFolder,
                             std::vector<std::string> arguments)
    : files_(std::move(drives), hostWorkingFolder) {
  arguments_.push_back("VENKO.EXE");
  for (auto& word : arguments) arguments_.push_back(std::move(word));
  screen_.SetObserver(this);
}

const char* ScriptMachine::GetEnv(std::string_view name) {
  auto it = environment_.find(name);
  return it == environment_.end() ? nullptr : it->second.c_str();
}

std::uint8_t ScriptMachine::KeyMatrixByte(int index) {
  if (pollHook_) pollHook_(*this, ++polls_);
  return index >= 0 && index < 16 ? matrix_[index] : 0;
}

int ScriptMachine::ReadKey() {
  if (typed_.empty()) return -1;
  char c = typed_.front();
  typed_.pop_front();
  return static_cast<unsigned char>(c);
}

void ScriptMachine::SetBackground(int red, int green, int blue) {
  events_.push_back("background " + std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue));
}

std::vector<std::string> ScriptMachine::Lines() const {
  std::vector<std::string> lines;
  for (const ScreenRow& row : scrolled_) lines.push_back(TextScreen::RowText(row));
  int last = screen_.CursorRow() - 1;
  for (int r = 0; r < TextScreen::kRows; ++r) {
    if (!screen_.RowText(r).empty() && r > last) last = r;
  }
  for (int r = 0; r <= last; ++r) lines.push_back(screen_.RowText(r));
  return lines;
}

std::vector<std::string> ScriptMachine::Utf8Lines() const {
  std::vector<std::string> lines;
  for (const std::string& line : Lines()) {
    std::string utf8;
    SjisToUtf8(line, utf8);
    lines.push_back(std::move(utf8));
  }
  return lines;
}

}  // namespace venko
