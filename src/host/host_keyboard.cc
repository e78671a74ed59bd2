#include "host/host_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "common/sjis.h"
#include "host/utf8.h"
#include "machine/charset.h"
#include "machine/key_assignments.h"
#include "machine/pc98_keys.h"

namespace venko {
namespace {

// The key number of an editing key in the assignment table, or 0.
int AssignedKeyOf(HostKey key) {
  switch (key) {
    case HostKey::kPageUp: return kAssignRollUp;
    case HostKey::kPageDown: return kAssignRollDown;
    case HostKey::kInsert: return kAssignInsert;
    case HostKey::kDelete: return kAssignDelete;
    case HostKey::kUp: return kAssignUp;
    case HostKey::kLeft: return kAssignLeft;
    case HostKey::kRight: return kAssignRight;
    case HostKey::kDown: return kAssignDown;
    case HostKey::kHome: return kAssignHome;
    case HostKey::kF1: return kAssignHelp;  // HELP
    default: return 0;
  }
}

void AppendCharacter(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return;
  }
  // Typed in UTF-8, given to the program in Shift-JIS; a character it has no code for is lost.
  if (c >= 0x10000) return;
  std::string utf8;
  AppendUtf8(c, utf8);
  std::string sjis;
  if (Utf8ToSjis(utf8, sjis)) out += sjis;
}

}  // namespace

void AppendStrokeBytes(const KeyEvent& event, const std::uint8_t (&assignments)[kKeyAssignmentTableSize],
                       std::string& out) {
  switch (event.key) {
    case HostKey::kCharacter: {
      const char32_t base = event.base != 0 ? event.base : event.text;
      if ((event.modifiers & kModCtrl) && ((base >= 'a' && base <= 'z') || (base >= '@' && base <= '_'))) {
        out.push_back(static_cast<char>(base & 0x1F));
        return;
      }
      AppendCharacter(event.text != 0 ? event.text : event.base, out);
      return;
    }
    case HostKey::kEscape: out.push_back('\x1b'); return;
    case HostKey::kReturn: out.push_back('\r'); return;
    case HostKey::kTab: out.push_back('\t'); return;
    case HostKey::kBackspace: out.push_back('\b'); return;
    default: break;
  }
  if (const int keyNumber = AssignedKeyOf(event.key)) {
    out += AssignedBytes(assignments, keyNumber);
    return;
  }
  // f2..f10, and SHIFT with them: key numbers 02h..0Ah and 0Ch..14h.
  if (event.key >= HostKey::kF2 && event.key <= HostKey::kF10) {
    const int n = static_cast<int>(event.key) - static_cast<int>(HostKey::kF1) + 1;
    out += AssignedBytes(assignments, (event.modifiers & kModShift) ? n + 10 : n);
  }
}

HostKeyboard::HostKeyboard(int fd, KeySource source, KeyboardMode mode,
                           const std::uint8_t (&assignments)[kKeyAssignmentTableSize])
    : fd_(fd), source_(source), decoder_(mode), assignments_(assignments) {
  if (source_ == KeySource::kNone) ended_ = true;
}

void HostKeyboard::Feed(std::string_view bytes, long long nowMs) {
  if (bytes.empty() || source_ != KeySource::kTerminal) return;
  events_.clear();
  if (shiftJisInput_) {
    decoder_.Feed(Utf8OfShiftJis(bytes), nowMs, events_);
  } else {
    decoder_.Feed(bytes, nowMs, events_);
  }
  Take(events_, nowMs);
}

// A terminal in a Shift-JIS locale types Shift-JIS: its characters go to the decoder as
// UTF-8 (the key they are typed with is the same), and come back as Shift-JIS with the
// stroke. A character without a code is dropped; the escape sequences are ASCII.
std::string HostKeyboard::Utf8OfShiftJis(std::string_view bytes) {
  std::string utf8;
  for (char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    const bool trail = (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
    if (leadByte_ != 0 && trail) {
      const char pair[2] = {leadByte_, c};
      leadByte_ = 0;
      std::string character;
      if (SjisToUtf8(std::string_view(pair, 2), character)) utf8 += character;
      continue;
    }
    leadByte_ = 0;  // a lead byte without its trail is dropped; the byte after it counts
    if (b < 0x80) {
      utf8.push_back(c);
    } else if (sjis::IsLeadByte(b)) {
      leadByte_ = c;
    } else {
      std::string character;
      if (SjisToUtf8(std::string_view(&c, 1), character)) utf8 += character;
    }
  }
  return utf8;
}

void HostKeyboard::Take(const std::vector<KeyEvent>& events, long long nowMs) {
  for (const KeyEvent& event : events) {
    // Ctrl-Z is a signal in a legacy terminal; the kitty protocol reports it as a key.
    const bool ctrlZ = event.key == HostKey::kCharacter && event.base == 'z' && (event.modifiers & kModCtrl) &&
                       event.type == KeyEventType::kPress;
    if (ctrlZ) {
      suspend_ = true;
      continue;
    }
    if (event.type == KeyEventType::kPress) SetKey(pressedSince_, Pc98KeyOf(event));
    // A pasted character is text: it goes to the type-ahead and holds no key.
    if (!event.pasted && !held_.Take(event, nowMs)) continue;
    std::string bytes;
    AppendStrokeBytes(event, assignments_, bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      typeAhead_.push_back(static_cast<std::uint8_t>(bytes[i]));
      strokeLeft_.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(bytes.size() - 1 - i, 255)));
      typeAheadStrokes_.push_back(held_.LastStroke());
    }
  }
}

void HostKeyboard::ReadAvailable(long long nowMs) {
  while (!ended_) {
    pollfd input{fd_, POLLIN, 0};
    const int ready = poll(&input, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    if (!(input.revents & (POLLIN | POLLHUP | POLLERR))) return;
    char buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      ended_ = true;
      return;
    }
    if (source_ == KeySource::kTerminal && answersOwed_ > 0) {
      TerminalReplies replies;
      ScanReplies(std::string_view(buffer, static_cast<std::size_t>(n)), answerPartial_, replies);
      if (replies.deviceAttributes) --answersOwed_;
      if (replies.background) lateBackground_ = replies.background;
      if (answersOwed_ == 0) replies.other += std::exchange(answerPartial_, {});
      Feed(replies.other, nowMs);
    } else if (source_ == KeySource::kTerminal) {
      Feed(std::string_view(buffer, static_cast<std::size_t>(n)), nowMs);
    } else {
      for (ssize_t i = 0; i < n; ++i) {
        typeAhead_.push_back(static_cast<std::uint8_t>(buffer[i]));
        strokeLeft_.push_back(0);  // every byte is a key of its own
      }
    }
    if (n < static_cast<ssize_t>(sizeof buffer)) return;
  }
}

void HostKeyboard::Poll(long long nowMs) {
  if (source_ == KeySource::kNone) return;
  ReadAvailable(nowMs);
  Tick(nowMs);
}

void HostKeyboard::Tick(long long nowMs) {
  if (source_ != KeySource::kTerminal || decoder_.Deadline() < 0) return;
  events_.clear();
  decoder_.Tick(nowMs, events_);
  Take(events_, nowMs);
}

KeyMatrix HostKeyboard::Matrix(long long nowMs) const {
  if (source_ == KeySource::kTerminal) return held_.Matrix(nowMs);
  KeyMatrix matrix{};
  // A byte waiting (or the end of the input, which a read must see) is a key held, but none
  // the searches poll by name: a scripted Q or SHIFT is read by the menu, never taken by
  // the walk's own polls.
  if (!typeAhead_.empty() || ended_) SetKey(matrix, kWaitingByteKey);
  SetKey(matrix, lastRead_.code);
  if (lastRead_.shift) SetKey(matrix, kKeyShift);
  if (lastRead_.ctrl) SetKey(matrix, kKeyCtrl);
  return matrix;
}

std::uint8_t HostKeyboard::TakePressed(int index) {
  if (index < 0 || index >= static_cast<int>(pressedSince_.size())) return 0;
  return std::exchange(pressedSince_[index], 0);
}

std::uint8_t HostKeyboard::MatrixByte(int index, long long nowMs) const {
  if (index < 0 || index >= 16) return 0;
  return Matrix(nowMs)[index];
}

int HostKeyboard::TakeByte() {
  if (source_ == KeySource::kBytes) lastRead_ = {};
  lastStrokeLeft_ = 0;
  if (typeAhead_.empty()) return -1;
  const std::uint8_t byte = typeAhead_.front();
  typeAhead_.pop_front();
  lastStrokeLeft_ = strokeLeft_.front();
  strokeLeft_.pop_front();
  if (!typeAheadStrokes_.empty()) {
    strokeRead_ = typeAheadStrokes_.front();
    typeAheadStrokes_.pop_front();
  }
  if (source_ == KeySource::kBytes) lastRead_ = KeysOfByte(byte);
  return byte;
}

void HostKeyboard::LetGo() {
  if (source_ == KeySource::kBytes) lastRead_ = {};
}

void HostKeyboard::KeyTaken() {
  if (source_ == KeySource::kBytes) {
    lastRead_.shift = false;
    lastRead_.ctrl = false;
  } else if (source_ == KeySource::kTerminal) {
    held_.ForgetInferredModifiers(strokeRead_);
  }
}

void HostKeyboard::Flush() {
  // Scripted input is the keys themselves: only what a terminal typed ahead is thrown away.
  if (source_ == KeySource::kTerminal) {
    typeAhead_.clear();
    strokeLeft_.clear();
    typeAheadStrokes_.clear();
  }
}

int HostKeyboard::StrokeBytesLeft() const {
  return std::min(lastStrokeLeft_, static_cast<int>(typeAhead_.size()));
}

void HostKeyboard::StopExpectingAnswers(long long nowMs) {
  answersOwed_ = 0;
  Feed(std::exchange(answerPartial_, {}), nowMs);
}

std::optional<Rgb16> HostKeyboard::TakeLateBackground() { return std::exchange(lateBackground_, std::nullopt); }

bool HostKeyboard::TakeSuspendRequest() {
  const bool requested = suspend_;
  suspend_ = false;
  return requested;
}

}  // namespace venko
