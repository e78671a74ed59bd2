/*
 * Plays a test's keys, time and child programs to the running program and records what it does as
 * event strings. Typed keys queue in typed_; ReadKey takes the front one, marks its keys held in
 * matrix_ and leaves further bytes in pendingBytes_. KeyMatrixByte reads matrix_ and adds the key
 * that still waits. The held keys go at the next ReadKey that finds no pending bytes, or in
 * WaitVsync, the one place where time moves and due actions run.
 */
#include "script/script_machine.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "machine/charset.h"
#include "machine/key_assignments.h"
#include "machine/pc98_keys.h"

namespace venko {

namespace {


int KeyCodeOfByte(unsigned char byte) { return KeysOfByte(byte).code; }

// The matrix code of an editing key, by its key-assignment number.
int KeyCodeOfAssignedKey(int keyNumber) {
  // The upper bits of a code pick the table byte and the low three the bit: 0x3A is byte 7, bit 2.
  // The -1 for other numbers means no key to hold, and callers must test for it before shifting.
  switch (keyNumber) {
    case kAssignRollUp: return 0x36;
    case kAssignRollDown: return 0x37;
    case kAssignInsert: return 0x38;
    case kAssignDelete: return 0x39;
    case kAssignUp: return 0x3A;
    case kAssignLeft: return 0x3B;
    case kAssignRight: return 0x3C;
    case kAssignDown: return 0x3D;
    case kAssignHome: return 0x3E;
    case kAssignHelp: return 0x3F;
    default: return -1;
  }
}

}  // namespace

ScriptMachine::ScriptMachine(std::vector<DriveMount> drives, const std::string& hostWorkingFolder,
                             std::vector<std::string> arguments)
    : split_(SplitImageDrives(drives)), files_(split_.folders, hostWorkingFolder) {
  // Without images mixed_ stays null and Dos() gives files_ itself.
  if (!split_.images.empty()) {
    mixed_ = std::make_unique<MixedDosFiles>(files_, std::make_unique<ImageDosFiles>(std::move(split_.images)),
                                             split_.all);
  }
  for (const std::string& note : split_.notes) errorLines_.push_back(note);
  arguments_.push_back("VENKO.EXE");
  for (auto& word : arguments) arguments_.push_back(std::move(word));
  screen_.SetObserver(this);
  // The script's own starting assignments: each editing key sends ESC and a letter of its
  // own, so that a test can tell them from the menu's codes.
  for (int key = kAssignRollUp; key <= kAssignHome; ++key) {
    std::uint8_t codes[kKeyAssignmentSize] = {0x1B, static_cast<std::uint8_t>('a' + key - kAssignRollUp)};
    AssignKey(assignments_, key, codes);
  }
}

const char* ScriptMachine::GetEnv(std::string_view name) {
  auto it = environment_.find(name);
  // The pointer leads into environment_, so it holds only until SetEnv changes that name.
  return it == environment_.end() ? nullptr : it->second.c_str();
}

void ScriptMachine::RunDue(std::vector<Timed>& timeline, long now, ScriptMachine& machine) {
  // An action may schedule more; take the due ones out first.
  std::vector<Timed> due;
  for (auto it = timeline.begin(); it != timeline.end();) {
    if (it->when <= now) {
      due.push_back(std::move(*it));
      it = timeline.erase(it);
    } else {
      ++it;
    }
  }
  // Actions run in the order they were added, not by their times. One that an action adds here
  // waits for the next WaitVsync, even if its time has passed.
  for (Timed& timed : due) timed.action(machine);
}

std::uint8_t ScriptMachine::KeyMatrixByte(int index) {
  ++polls_;
  // The hook runs before the byte is read, so a key it holds or releases already counts in this
  // poll.
  if (pollHook_) pollHook_(*this, polls_);
  if (index < 0 || index >= 16) return 0;
  std::uint8_t bits = matrix_[index];
  if (!typed_.empty()) {
    // The waiting key is being pressed; its modifiers count from the moment it is read.
    const TypedKey& next = typed_.front();
    int code = next.assignedKey ? KeyCodeOfAssignedKey(next.assignedKey) : KeyCodeOfByte(next.byte);
    // A key from TypeControl shows nothing while it waits; its CTRL and letter go down when it is
    // read.
    if (!next.byteKeyHeld) code = -1;
    if (code >= 0 && (code >> 3) == index) bits |= static_cast<std::uint8_t>(1u << (code & 7));
  }
  return bits;
}

void ScriptMachine::TypeKeys(const std::string& bytes) {
  for (char byte : bytes) TypeKey(byte, {});
}

void ScriptMachine::TypeKey(char byte, std::initializer_list<int> alsoHeld) {
  // Modifiers the byte implies are kept apart from those the test names, because KeyTaken lets go
  // only the former.
  TypedKey key{byte, 0, alsoHeld, true, {}};
  const ByteKeys keys = KeysOfByte(static_cast<unsigned char>(byte));
  if (keys.shift) key.inferred.push_back(kKeyShift);
  if (keys.ctrl) key.inferred.push_back(kKeyCtrl);
  typed_.push_back(std::move(key));
}

void ScriptMachine::TypeControl(char letter) {
  // Clearing bit 5 gives the upper-case letter, and the low five bits give the control byte: 'h'
  // (0x68) becomes 'H' (0x48) and sends 0x08.
  const char upper = static_cast<char>(letter & ~0x20);
  TypedKey key{static_cast<char>(letter & 0x1F), 0, {kKeyCtrl, KeyCodeOfByte(static_cast<unsigned char>(upper))}, false, {}};
  typed_.push_back(std::move(key));
}

void ScriptMachine::TypeAssignedKey(int keyNumber, std::initializer_list<int> alsoHeld) {
  typed_.push_back(TypedKey{0, keyNumber, alsoHeld, true, {}});
}

void ScriptMachine::SetKeyOfTyped(const TypedKey& key, bool held) {
  int code = key.assignedKey ? KeyCodeOfAssignedKey(key.assignedKey) : KeyCodeOfByte(static_cast<unsigned char>(key.byte));
  if (!key.byteKeyHeld) code = -1;
  std::vector<int> codes = key.held;
  codes.insert(codes.end(), key.inferred.begin(), key.inferred.end());
  codes.push_back(code);
  if (held) {
    // Only what the byte alone makes held is let go when the key is taken.
    inferredByRead_.clear();
    for (int c : key.inferred) {
      // This must be checked before the loop below holds the keys; after it every modifier would
      // look held already and KeyTaken would release none.
      bool heldAnyway = (matrix_[c >> 3] & (1u << (c & 7))) ||
                        std::find(key.held.begin(), key.held.end(), c) != key.held.end();
      if (!heldAnyway) inferredByRead_.push_back(c);
    }
  }
  for (int c : codes) {
    if (c < 0) continue;
    if (held) {
      HoldKey(c);
      heldByRead_.push_back(c);
    } else {
      ReleaseKey(c);
    }
  }
}

int ScriptMachine::ReadKey() {
  if (readHook_) readHook_(*this);
  // The rest of a multi-byte key comes first and leaves the held keys alone, since it is still the
  // same stroke.
  if (!pendingBytes_.empty()) {
    char c = pendingBytes_.front();
    pendingBytes_.pop_front();
    // Going through unsigned char keeps a byte such as 0xFF at 255, apart from the -1 that means
    // no key.
    return static_cast<unsigned char>(c);
  }
  beepsInARow_ = 0;
  for (int c : heldByRead_) ReleaseKey(c);
  heldByRead_.clear();
  inferredByRead_.clear();
  if (typed_.empty()) return -1;
  TypedKey key = std::move(typed_.front());
  typed_.pop_front();
  SetKeyOfTyped(key, true);
  if (key.assignedKey == 0) return static_cast<unsigned char>(key.byte);
  std::string_view bytes = AssignedBytes(assignments_, key.assignedKey);
  // A key with nothing assigned is passed over for the next one. The recursion ends because each
  // round takes a key from typed_.
  if (bytes.empty()) return ReadKey();
  // With ESC and 'a' assigned, ESC is returned now and 'a' waits for the next read, so
  // StrokeBytesLeft gives 1.
  pendingBytes_.insert(pendingBytes_.end(), bytes.begin() + 1, bytes.end());
  return static_cast<unsigned char>(bytes[0]);
}

void ScriptMachine::KeyTaken() {
  for (int c : inferredByRead_) {
    ReleaseKey(c);
    // The code leaves heldByRead_ too, or the next read would release it again and undo a HoldKey
    // made in between.
    auto it = std::find(heldByRead_.begin(), heldByRead_.end(), c);
    if (it != heldByRead_.end()) heldByRead_.erase(it);
  }
  inferredByRead_.clear();
}

void ScriptMachine::FlushKeyboard() {
  // Only the type-ahead goes; keys held down stay held.
  pendingBytes_.clear();
}

void ScriptMachine::ReadKeyAssignments(std::uint8_t (&table)[kKeyAssignmentTableSize]) {
  std::memcpy(table, assignments_, sizeof assignments_);
  events_.push_back("keys read");
}

void ScriptMachine::WriteKeyAssignments(const std::uint8_t (&table)[kKeyAssignmentTableSize]) {
  std::memcpy(assignments_, table, sizeof assignments_);
  events_.push_back("keys restored");
}

void ScriptMachine::WriteKeyAssignment(int keyNumber, const std::uint8_t (&codes)[kKeyAssignmentSize]) {
  AssignKey(assignments_, keyNumber, codes);
  char text[32];
  // The event shows the first code only, even when the assignment has more.
  std::snprintf(text, sizeof text, "key %02Xh=%02Xh", keyNumber, codes[0]);
  events_.push_back(text);
}

void ScriptMachine::WaitVsync(int count) {
  // A wait of nothing neither releases keys nor runs actions.
  if (count <= 0) return;
  vsyncs_ += count;
  // A run that waits for keys the script never types would wait for ever: the test fails.
  if (vsyncs_ > kVsyncLimit) throw std::runtime_error("the script machine waited past its limit: a key is missing");
  beepsInARow_ = 0;
  // A typed key is a press, not a hold: time passing lets it (and SHIFT or CTRL with it) go.
  for (int c : heldByRead_) ReleaseKey(c);
  heldByRead_.clear();
  inferredByRead_.clear();
  // The whole count passes in one step: from 0, a wait of 60 runs an action set for 10 with
  // VsyncCount at 60. The keys were released above, so one that an action holds stays held.
  if (!atVsync_.empty()) RunDue(atVsync_, vsyncs_, *this);
}

void ScriptMachine::Beep() {
  events_.push_back("beep");
  // Beeping on and on with neither a key read nor a wait: a loop that never ends.
  if (++beepsInARow_ > kBeepLimit) throw std::runtime_error("the script machine beeped past its limit: a loop");
}

void ScriptMachine::SetBackground(int red, int green, int blue) {
  events_.push_back("background " + std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue));
}

ProgramOutcome ScriptMachine::RunProgram(const std::vector<std::string>& arguments) {
  std::string line = "run";
  for (const std::string& word : arguments) line += " " + word;
  events_.push_back(line);
  // Cleared before the child runs, so that a failure from an earlier program is not reported for
  // this one.
  startFailure_.reset();
  ProgramOutcome outcome;
  outcome.status = child_ ? child_(*this, arguments) : 0;
  // FailStart outranks the child's own exit status: the whole outcome is replaced, with status -1.
  if (startFailure_) outcome = *startFailure_;
  return outcome;
}

std::vector<std::string> ScriptMachine::Lines() const {
  std::vector<std::string> lines;
  for (const ScreenRow& row : scrolled_) lines.push_back(TextScreen::RowText(row));
  // The cursor's row counts from 1, the rows here from 0. With the cursor on row 5, last starts at
  // 4; text at index 9 moves it to 9, and ten rows are given, empty ones between included.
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
