#include "host/key_decoder.h"

#include <algorithm>
#include <iterator>

namespace venko {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

// The numbers of a sequence's parameters: fields separated by ';', each of values separated
// by ':'. kAbsent where a value is empty or missing.
struct Parameters {
  static constexpr int kAbsent = -1;
  static constexpr int kFields = 4;
  static constexpr int kValues = 4;
  int value[kFields][kValues];
  int fields = 0;

  int Get(int field, int index = 0) const {
    return field < fields && index < kValues ? value[field][index] : kAbsent;
  }
};

// False for a private marker, an intermediate byte, more than kFields fields or a number above
// the largest code point: no key sequence has them. Values past kValues in a field are read
// and not kept (the text field may list several code points).
bool ParseParameters(std::string_view text, Parameters& out) {
  for (auto& field : out.value) {
    for (int& v : field) v = Parameters::kAbsent;
  }
  out.fields = 1;
  int index = 0;
  for (char c : text) {
    if (c == ';') {
      if (++out.fields > Parameters::kFields) return false;
      index = 0;
    } else if (c == ':') {
      ++index;
    } else if (c >= '0' && c <= '9') {
      if (index >= Parameters::kValues) continue;
      int& v = out.value[out.fields - 1][index];
      v = (v == Parameters::kAbsent ? 0 : v * 10) + (c - '0');
      if (v > static_cast<int>(kMaxCodePoint)) return false;
    } else {
      return false;
    }
  }
  return true;
}

KeyEvent Key(HostKey key, std::uint8_t modifiers = 0) {
  KeyEvent event;
  event.key = key;
  event.modifiers = modifiers;
  return event;
}

KeyEvent Character(char32_t base, char32_t text, std::uint8_t modifiers = 0) {
  KeyEvent event = Key(HostKey::kCharacter, modifiers);
  event.base = base;
  event.text = text;
  return event;
}

bool IsLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char32_t Upper(char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
char32_t Lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// A code point that a key can type: no control, no surrogate, no private-use code (the
// kitty protocol's functional keys live there).
bool IsTypedCharacter(char32_t c) {
  return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && !(c >= 0xD800 && c < 0xE000) &&
         !(c >= 0xE000 && c < 0xF900) && c <= kMaxCodePoint;
}

// A byte of a legacy terminal: a character, a control byte, or the keys that send one. The
// Backspace key sends 7Fh (xterm, tmux, screen, the Linux console); 08h is Ctrl-H, which the
// line editor takes as a cursor key.
KeyEvent LegacyByte(std::uint8_t byte) {
  switch (byte) {
    case 0x7F: return Key(HostKey::kBackspace);
    case 0x09: return Key(HostKey::kTab);
    case 0x0A: case 0x0D: return Key(HostKey::kReturn);
    default: break;
  }
  if (byte < 0x20) {  // Ctrl with the character whose low five bits the byte keeps
    char32_t c = Lower(static_cast<char32_t>(byte | 0x40));
    return Character(c, c, kModCtrl);
  }
  char32_t c = byte;
  return Character(Lower(c), c, c >= 'A' && c <= 'Z' ? kModShift : 0);
}

// The kitty protocol's key codes that are not characters.
struct CodeKey {
  char32_t code;
  HostKey key;
  char32_t character;  // keypad keys that type a character
};

constexpr CodeKey kCodeKeys[] = {
    {27, HostKey::kEscape, 0},      {13, HostKey::kReturn, 0},      {9, HostKey::kTab, 0},
    {127, HostKey::kBackspace, 0},  {8, HostKey::kBackspace, 0},    {57358, HostKey::kCapsLock, 0},
    {57362, HostKey::kPause, 0},    {57441, HostKey::kLeftShift, 0}, {57442, HostKey::kLeftCtrl, 0},
    {57443, HostKey::kLeftAlt, 0},  {57447, HostKey::kRightShift, 0}, {57448, HostKey::kRightCtrl, 0},
    {57449, HostKey::kRightAlt, 0},
};

// The keypad, 57399 (KP_0) to 57426 (KP_DELETE).
constexpr char32_t kKeypadFirst = 57399;
constexpr CodeKey kKeypad[] = {
    {57399, HostKey::kCharacter, '0'}, {57400, HostKey::kCharacter, '1'}, {57401, HostKey::kCharacter, '2'},
    {57402, HostKey::kCharacter, '3'}, {57403, HostKey::kCharacter, '4'}, {57404, HostKey::kCharacter, '5'},
    {57405, HostKey::kCharacter, '6'}, {57406, HostKey::kCharacter, '7'}, {57407, HostKey::kCharacter, '8'},
    {57408, HostKey::kCharacter, '9'}, {57409, HostKey::kCharacter, '.'}, {57410, HostKey::kCharacter, '/'},
    {57411, HostKey::kCharacter, '*'}, {57412, HostKey::kCharacter, '-'}, {57413, HostKey::kCharacter, '+'},
    {57414, HostKey::kReturn, 0},      {57415, HostKey::kCharacter, '='}, {57416, HostKey::kCharacter, ','},
    {57417, HostKey::kLeft, 0},        {57418, HostKey::kRight, 0},       {57419, HostKey::kUp, 0},
    {57420, HostKey::kDown, 0},        {57421, HostKey::kPageUp, 0},      {57422, HostKey::kPageDown, 0},
    {57423, HostKey::kHome, 0},        {57424, HostKey::kEnd, 0},         {57425, HostKey::kInsert, 0},
    {57426, HostKey::kDelete, 0},
};

// The key of a kitty key code (also modifyOtherKeys' and tmux's), or false for none we know.
bool KeyOfCode(char32_t code, KeyEvent& event) {
  for (const CodeKey& k : kCodeKeys) {
    if (k.code == code) {
      event.key = k.key;
      return true;
    }
  }
  if (code >= kKeypadFirst && code < kKeypadFirst + std::size(kKeypad)) {
    const CodeKey& k = kKeypad[code - kKeypadFirst];
    event.key = k.key;
    event.keypad = true;
    event.base = event.text = k.character;
    return true;
  }
  if (!IsTypedCharacter(code)) return false;
  event.key = HostKey::kCharacter;
  event.base = event.text = code;
  return true;
}

// Field 2 of a key sequence: 1 + the modifier bits, and the event type (press when absent).
bool ReadModifiers(const Parameters& p, KeyEvent& event, int& bits) {
  int value = p.Get(1, 0);
  if (value == Parameters::kAbsent || value == 0) value = 1;
  if (value > 256) return false;
  bits = value - 1;
  event.modifiers = static_cast<std::uint8_t>(bits & (kModShift | kModAlt | kModCtrl));
  switch (p.Get(1, 1)) {
    case Parameters::kAbsent: case 1: event.type = KeyEventType::kPress; return true;
    case 2: event.type = KeyEventType::kRepeat; return true;
    case 3: event.type = KeyEventType::kRelease; return true;
    default: return false;
  }
}

// A character key of CSI code[:shifted[:base]];mods[:event][;text]u (and CSI 27;mods;code~):
// the character typed is the reported text, else the shifted key, else the key with Shift or
// Caps Lock applied to a letter.
bool CodeSequence(int code, int shifted, int text, const Parameters& p, KeyEvent& event) {
  int bits = 0;
  if (code < 0 || !ReadModifiers(p, event, bits) || !KeyOfCode(static_cast<char32_t>(code), event)) return false;
  if (event.key != HostKey::kCharacter || event.keypad) return true;
  constexpr int kCapsLockBit = 64;
  bool shift = bits & kModShift;
  if (text > 0 && IsTypedCharacter(static_cast<char32_t>(text))) {
    event.text = static_cast<char32_t>(text);
  } else if (shift && shifted > 0 && IsTypedCharacter(static_cast<char32_t>(shifted))) {
    event.text = static_cast<char32_t>(shifted);
  } else if (IsLetter(event.base) && shift != ((bits & kCapsLockBit) != 0)) {
    event.text = Upper(event.base);
  }
  return true;
}

struct FinalKey {
  char final;
  HostKey key;
};

// CSI [1;mods[:event]] final and SS3 final: the cursor block, Home, End, F1..F4.
constexpr FinalKey kLetterFinals[] = {
    {'A', HostKey::kUp},   {'B', HostKey::kDown}, {'C', HostKey::kRight}, {'D', HostKey::kLeft},
    {'H', HostKey::kHome}, {'F', HostKey::kEnd},  {'P', HostKey::kF1},    {'Q', HostKey::kF2},
    {'R', HostKey::kF3},   {'S', HostKey::kF4},
};

// rxvt's shifted (CSI) and controlled (SS3) arrows.
constexpr FinalKey kRxvtArrows[] = {
    {'a', HostKey::kUp}, {'b', HostKey::kDown}, {'c', HostKey::kRight}, {'d', HostKey::kLeft}};

// CSI n[;mods[:event]] ~.
struct TildeKey {
  int number;
  HostKey key;
};
constexpr TildeKey kTildeKeys[] = {
    {1, HostKey::kHome},    {2, HostKey::kInsert},   {3, HostKey::kDelete}, {4, HostKey::kEnd},
    {5, HostKey::kPageUp},  {6, HostKey::kPageDown}, {7, HostKey::kHome},   {8, HostKey::kEnd},
    {11, HostKey::kF1},     {12, HostKey::kF2},      {13, HostKey::kF3},    {14, HostKey::kF4},
    {15, HostKey::kF5},     {17, HostKey::kF6},      {18, HostKey::kF7},    {19, HostKey::kF8},
    {20, HostKey::kF9},     {21, HostKey::kF10},     {23, HostKey::kF11},   {24, HostKey::kF12},
};

// SS3 on the keypad in application mode: ESC O M is Enter, ESC O j..y the operators and digits.
constexpr char kSs3Keypad[] = "*+,-./0123456789";  // finals 'j'..'y'

template <typename Table, typename Key>
bool Find(const Table& table, Key wanted, HostKey& key) {
  for (const auto& entry : table) {
    if (entry.final == wanted) {
      key = entry.key;
      return true;
    }
  }
  return false;
}

bool FindTilde(int number, HostKey& key) {
  for (const TildeKey& entry : kTildeKeys) {
    if (entry.number == number) {
      key = entry.key;
      return true;
    }
  }
  return false;
}

// A functional key with [1;mods[:event]] parameters: the first value must be empty or 1
// (anything else is a reply such as a cursor position report, not a key).
bool FunctionalSequence(HostKey key, const Parameters& p, KeyEvent& event) {
  int first = p.Get(0);
  if (first != Parameters::kAbsent && first != 1) return false;
  int bits = 0;
  if (!ReadModifiers(p, event, bits)) return false;
  event.key = key;
  return true;
}

// How a decoded sequence counts: legacy forms are typed keys in both modes.
enum class Form { kNone, kKitty, kLegacy };

Form DecodeCsi(std::uint8_t final, const Parameters& p, KeyEvent& event) {
  HostKey key = HostKey::kNone;
  if (final == 'u') {
    int code = p.Get(0);
    return CodeSequence(code, p.Get(0, 1), p.Get(2), p, event) ? Form::kKitty : Form::kNone;
  }
  if (final == '~') {
    int number = p.Get(0);
    if (number == 27) {  // modifyOtherKeys: CSI 27;mods;code~
      if (p.Get(1, 1) != Parameters::kAbsent) return Form::kNone;
      return CodeSequence(p.Get(2), Parameters::kAbsent, Parameters::kAbsent, p, event) ? Form::kLegacy : Form::kNone;
    }
    int bits = 0;
    if (!FindTilde(number, key) || !ReadModifiers(p, event, bits)) return Form::kNone;
    event.key = key;
    return Form::kKitty;
  }
  if (Find(kLetterFinals, final, key)) return FunctionalSequence(key, p, event) ? Form::kKitty : Form::kNone;
  if (p.Get(0) == Parameters::kAbsent && p.fields == 1) {
    if (final == 'Z') {
      event = Key(HostKey::kTab, kModShift);
      return Form::kLegacy;
    }
    if (final == 'O') {
      event = Key(HostKey::kNone);
      event.type = KeyEventType::kFocusOut;
      return Form::kKitty;
    }
    if (Find(kRxvtArrows, final, key)) {
      event = Key(key, kModShift);
      return Form::kLegacy;
    }
  }
  return Form::kNone;  // focus in (CSI I) and everything we do not know
}

Form DecodeSs3(std::uint8_t final, const Parameters& p, KeyEvent& event) {
  HostKey key = HostKey::kNone;
  if (Find(kLetterFinals, final, key)) return FunctionalSequence(key, p, event) ? Form::kLegacy : Form::kNone;
  if (p.Get(0) != Parameters::kAbsent || p.fields != 1) return Form::kNone;
  if (final == 'M') {
    event = Key(HostKey::kReturn);
  } else if (final >= 'j' && final <= 'y') {
    event = Character(kSs3Keypad[final - 'j'], kSs3Keypad[final - 'j']);
  } else if (final == 'X') {
    event = Character('=', '=');
  } else if (Find(kRxvtArrows, final, key)) {
    event = Key(key, kModCtrl);
    return Form::kLegacy;
  } else {
    return Form::kNone;
  }
  event.keypad = true;
  return Form::kLegacy;
}

bool IsParameterByte(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }
bool IsFinalByte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, long long nowMs, std::vector<KeyEvent>& events) {
  Tick(nowMs, events);
  for (char c : bytes) Take(static_cast<std::uint8_t>(c), nowMs, events);
  if (pasting_) pasteByte_ = nowMs;
}

void KeyDecoder::Tick(long long nowMs, std::vector<KeyEvent>& events) {
  if (state_ != State::kGround && nowMs >= SequenceDeadline()) {
    bool loneEscape = state_ == State::kEscape;
    Reset();
    if (loneEscape) Emit(Key(HostKey::kEscape), events);
  }
  // A paste whose end marker never came.
  if (pasting_ && nowMs >= pasteByte_ + kHalfSequenceMs) pasting_ = false;
}

long long KeyDecoder::SequenceDeadline() const {
  switch (state_) {
    case State::kGround: return -1;
    case State::kEscape: return since_ + kLoneEscapeMs;
    default: return since_ + kHalfSequenceMs;
  }
}

long long KeyDecoder::Deadline() const {
  const long long sequence = SequenceDeadline();
  if (!pasting_) return sequence;
  const long long paste = pasteByte_ + kHalfSequenceMs;
  return sequence < 0 ? paste : std::min(sequence, paste);
}

void KeyDecoder::Take(std::uint8_t byte, long long now, std::vector<KeyEvent>& events) {
  switch (state_) {
    case State::kGround: TakeGround(byte, now, events); break;
    case State::kEscape: TakeEscape(byte, now, events); break;
    case State::kUtf8: TakeUtf8(byte, now, events); break;
    default: TakeSequence(byte, now, events); break;
  }
}

void KeyDecoder::TakeGround(std::uint8_t byte, long long now, std::vector<KeyEvent>& events) {
  if (byte == kEsc) {
    Begin(State::kEscape, now);
    return;
  }
  if (byte < 0x80) {
    Emit(LegacyByte(byte), events);
    return;
  }
  // A UTF-8 lead byte; a stray continuation byte, C0h, C1h and F5h..FFh start nothing.
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8Missing_ = 1, utf8Least_ = 0x80, utf8Value_ = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8Missing_ = 2, utf8Least_ = 0x800, utf8Value_ = byte & 0x0F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8Missing_ = 3, utf8Least_ = 0x10000, utf8Value_ = byte & 0x07;
  } else {
    alt_ = false;
    return;
  }
  state_ = State::kUtf8;
  since_ = now;
}

void KeyDecoder::TakeUtf8(std::uint8_t byte, long long now, std::vector<KeyEvent>& events) {
  if ((byte & 0xC0) != 0x80) {  // cut short: the partial character is dropped
    Reset();
    Take(byte, now, events);
    return;
  }
  since_ = now;
  utf8Value_ = (utf8Value_ << 6) | (byte & 0x3F);
  if (--utf8Missing_ > 0) return;
  char32_t c = utf8Value_;
  bool valid = c >= utf8Least_ && IsTypedCharacter(c);
  bool alt = alt_;
  Reset();
  if (!valid) return;
  KeyEvent event = Character(c, c);
  if (alt) event.modifiers |= kModAlt;
  Emit(event, events);
}

void KeyDecoder::TakeEscape(std::uint8_t byte, long long now, std::vector<KeyEvent>& events) {
  switch (byte) {
    case '[': Begin(State::kCsi, now); return;
    case 'O': Begin(State::kSs3, now); return;
    case ']': case 'P': case 'X': case '^': case '_': Begin(State::kString, now); return;
    case kEsc:  // ESC ESC: the first is the Esc key, the second may start a sequence
      Emit(Key(HostKey::kEscape), events);
      Begin(State::kEscape, now);
      return;
    default:  // ESC before a key: the key with Alt
      Reset();
      alt_ = true;
      TakeGround(byte, now, events);
      return;
  }
}

void KeyDecoder::TakeSequence(std::uint8_t byte, long long now, std::vector<KeyEvent>& events) {
  constexpr std::uint8_t kBel = 0x07;
  constexpr std::uint8_t kCancel = 0x18, kSubstitute = 0x1A;
  if (byte == kCancel || byte == kSubstitute) {  // abort the sequence, as terminals do
    Reset();
    return;
  }
  if (state_ == State::kStringEscape) {
    Reset();
    if (byte != '\\') {  // not the string terminator: this ESC starts something new
      Begin(State::kEscape, now);
      TakeEscape(byte, now, events);
    }
    return;
  }
  if (byte < 0x20 || byte >= 0x7F) {
    if (state_ == State::kString && byte == kBel) {
      Reset();
      return;
    }
    if (state_ == State::kString && byte == kEsc) {
      state_ = State::kStringEscape;
      since_ = now;
      return;
    }
    if (state_ == State::kString && byte >= 0x80) {  // UTF-8 text of a string
      since_ = now;
      return;
    }
    // A control or an 8-bit byte ends the sequence unfinished; the byte is not part of it
    // (so Ctrl-C inside a broken sequence still counts).
    Reset();
    Take(byte, now, events);
    return;
  }
  since_ = now;
  switch (state_) {
    case State::kString:
      return;
    case State::kLinuxF:
      Reset();
      if (byte >= 'A' && byte <= 'E') Emit(Key(static_cast<HostKey>(static_cast<int>(HostKey::kF1) + byte - 'A')), events);
      return;
    default:
      if (IsParameterByte(byte)) {
        if (sequence_.size() == sequence_.kMaxLength) overlong_ = true;
        sequence_.Append(static_cast<char>(byte));
      } else if (IsFinalByte(byte)) {
        Dispatch(byte, events);
      }
      return;
  }
}

void KeyDecoder::Dispatch(std::uint8_t final, std::vector<KeyEvent>& events) {
  bool ss3 = state_ == State::kSs3;
  bool dropped = overlong_;
  Parameters parameters;
  bool parsed = ParseParameters(sequence_.view(), parameters);
  bool linuxFunctionKey = !ss3 && final == '[' && sequence_.empty();
  long long since = since_;
  Reset();
  if (linuxFunctionKey) {
    Begin(State::kLinuxF, since);
    return;
  }
  if (dropped || !parsed) return;
  if (!ss3 && final == '~' && parameters.fields == 1 && (parameters.Get(0) == 200 || parameters.Get(0) == 201)) {
    pasting_ = parameters.Get(0) == 200;
    return;
  }
  KeyEvent event;
  Form form = ss3 ? DecodeSs3(final, parameters, event) : DecodeCsi(final, parameters, event);
  if (form == Form::kNone) return;
  if (form == Form::kLegacy) {  // a legacy form has no release; it is a typed key in both modes
    if (event.type == KeyEventType::kRelease) return;
    event.type = KeyEventType::kTyped;
  }
  Emit(event, events);
}

void KeyDecoder::Begin(State state, long long now) {
  Reset();
  state_ = state;
  since_ = now;
}

void KeyDecoder::Reset() {
  state_ = State::kGround;
  sequence_.Clear();
  overlong_ = false;
  alt_ = false;
  utf8Missing_ = 0;
}

void KeyDecoder::Emit(KeyEvent event, std::vector<KeyEvent>& events) {
  if (alt_) event.modifiers |= kModAlt;
  alt_ = false;
  if (pasting_) {
    if (event.key != HostKey::kCharacter || (event.modifiers & (kModCtrl | kModAlt))) return;
    event.pasted = true;
    event.type = KeyEventType::kTyped;
  }
  if (mode_ == KeyboardMode::kLegacy) {
    if (event.type == KeyEventType::kRelease) return;
    if (event.type == KeyEventType::kPress || event.type == KeyEventType::kRepeat) event.type = KeyEventType::kTyped;
  }
  events.push_back(event);
}

}  // namespace venko
