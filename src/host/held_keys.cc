/*
 * Key events are kept in two separate records: a list of pressed keys for terminals that report
 * releases, and a single hold for the newest typed key. Take sends each event to one of them and
 * tells whether it is also a stroke for type-ahead; Matrix merges both into the key table for a
 * given moment. No timer runs: holds lapse because Matrix compares their times with the time it is
 * given. The pause flag cuts across both records, since a typed key starts it and either a typed
 * key or a press ends it.
 */
#include "host/held_keys.h"

#include "machine/pc98_keys.h"

namespace venko {

namespace {

struct KeyCode {
  HostKey key;
  int code;
};

constexpr KeyCode kKeyCodes[] = {
    {HostKey::kEscape, kKeyEsc},        {HostKey::kReturn, kKeyReturn},     {HostKey::kTab, kKeyTab},
    {HostKey::kBackspace, kKeyBackspace}, {HostKey::kInsert, kKeyIns},      {HostKey::kDelete, kKeyDel},
    {HostKey::kUp, kKeyUp},             {HostKey::kDown, kKeyDown},         {HostKey::kLeft, kKeyLeft},
    {HostKey::kRight, kKeyRight},       {HostKey::kHome, kKeyHomeClr},      {HostKey::kPageUp, kKeyRollUp},
    {HostKey::kPageDown, kKeyRollDown}, {HostKey::kF1, kKeyHelp},           {HostKey::kF11, kKeyVf1},
    {HostKey::kF12, kKeyVf1 + 1},       {HostKey::kPause, kKeyStop},        {HostKey::kLeftShift, kKeyShift},
    {HostKey::kRightShift, kKeyShift},  {HostKey::kLeftCtrl, kKeyCtrl},     {HostKey::kRightCtrl, kKeyCtrl},
    {HostKey::kLeftAlt, kKeyGrph},      {HostKey::kRightAlt, kKeyGrph},     {HostKey::kCapsLock, kKeyCaps},
};

// The keypad's characters, in the order of "0123456789-/*+=,.".
constexpr char kKeypadCharacters[] = "0123456789-/*+=,.";
// Parallel to kKeypadCharacters, so both must change together: '-' is at index 10 there, and entry
// 10 here is kKeyPadMinus.
constexpr int kKeypadCodes[] = {kKeyPad0, kKeyPad1, kKeyPad2, kKeyPad3, kKeyPad4, kKeyPad5,
                                kKeyPad6, kKeyPad7, kKeyPad8, kKeyPad9, kKeyPadMinus, kKeyPadSlash,
                                kKeyPadAsterisk, kKeyPadPlus, kKeyPadEquals, kKeyPadComma, kKeyPadPeriod};

int KeypadCode(char32_t character) {
  for (int i = 0; kKeypadCharacters[i] != '\0'; ++i) {
    if (static_cast<char32_t>(kKeypadCharacters[i]) == character) return kKeypadCodes[i];
  }
  return -1;
}

bool SameKey(const KeyEvent& a, const KeyEvent& b) {
  return a.key == b.key && a.base == b.base && a.text == b.text && a.keypad == b.keypad && a.modifiers == b.modifiers;
}

bool IsCtrlS(const KeyEvent& event) {
  return event.key == HostKey::kCharacter && event.base == 's' && (event.modifiers & kModCtrl);
}

}  // namespace

// The keypad test comes first because a keypad digit has a different code from the same digit on
// the main keys. Ctrl-C must be caught before the layout lookup, which would give the plain C key.
int Pc98KeyOf(const KeyEvent& event) {
  if (event.key == HostKey::kCharacter) {
    if (event.keypad) return KeypadCode(event.base);
    if (event.base == 'c' && (event.modifiers & kModCtrl)) return kKeyStop;
    return Pc98StrokeFor(event.base).code;
  }
  // Relies on F1 to F10 being consecutive in both numberings: F3 gives kKeyF1 + 2. F1 itself is
  // left to the table, where it is HELP.
  if (event.key >= HostKey::kF2 && event.key <= HostKey::kF10) {
    return kKeyF1 + (static_cast<int>(event.key) - static_cast<int>(HostKey::kF1));
  }
  for (const KeyCode& k : kKeyCodes) {
    if (k.key == event.key) return k.code;
  }
  return -1;
}

bool HeldKeys::Take(const KeyEvent& event, long long nowMs) {
  // Counts releases and focus-out too, so stroke numbers can have gaps; only their order matters.
  ++stroke_;
  switch (event.type) {
    case KeyEventType::kFocusOut:
      ReleaseAll();
      return false;
    case KeyEventType::kRelease:
      TakeRelease(event);
      return false;
    case KeyEventType::kTyped:
      return TakeTyped(event, nowMs);
    case KeyEventType::kPress:
    case KeyEventType::kRepeat:
      if (pausing_ && event.type == KeyEventType::kPress && !IsModifierKey(event.key)) return EndPause(event, nowMs);
      TakePress(event, nowMs);
      return !IsModifierKey(event.key);
  }
  return false;
}

void HeldKeys::TakePress(const KeyEvent& event, long long now) {
  // Keys whose release was lost go first, then the oldest when every place is taken.
  int kept = 0;
  // Compacts in place; kept never passes i, so no unread entry is overwritten. A key last seen at
  // 3000 is dropped at 5000, as 2000 is not below the limit.
  for (int i = 0; i < pressedCount_; ++i) {
    const Pressed& p = pressed_[i];
    if (IsModifierKey(p.key) || now - p.lastMs < kLostReleaseMs) pressed_[kept++] = p;
  }
  pressedCount_ = kept;
  for (int i = 0; i < pressedCount_; ++i) {
    Pressed& p = pressed_[i];
    if (p.key == event.key && p.base == event.base && p.keypad == event.keypad) {
      p.lastMs = now;
      return;
    }
  }
  if (pressedCount_ == kMaxPressed) {
    int oldest = 0;
    for (int i = 1; i < pressedCount_; ++i) {
      if (pressed_[i].lastMs < pressed_[oldest].lastMs) oldest = i;
    }
    // The last entry fills the gap. The list's order carries no meaning, since age is read from
    // lastMs.
    pressed_[oldest] = pressed_[--pressedCount_];
  }
  pressed_[pressedCount_++] = {event.key, event.base, event.keypad, Pc98KeyOf(event), now};
}

void HeldKeys::TakeRelease(const KeyEvent& event) {
  for (int i = 0; i < pressedCount_; ++i) {
    const Pressed& p = pressed_[i];
    // Modifiers are not compared, so a key still matches when Shift went up before it.
    if (p.key == event.key && p.base == event.base && p.keypad == event.keypad) {
      pressed_[i] = pressed_[--pressedCount_];
      return;
    }
  }
}

bool HeldKeys::TakeTyped(const KeyEvent& event, long long now) {
  // Must precede the pause test, or the auto-repeat of Ctrl-S would end its own pause. A key typed
  // at 0 and repeated at 500 is then held until 620, not 700.
  if (typed_.active && SameKey(typed_.event, event) && now < typed_.End()) {  // its auto-repeat
    typed_.lastMs = now;
    typed_.repeated = true;
    return !typed_.silent;
  }
  if (pausing_) return EndPause(event, now);
  typed_ = HoldTyped(event, now);
  typed_.stroke = stroke_;
  if (IsCtrlS(event)) {  // the stand-in for SHIFT alone: held until the next key
    typed_.Silence();
    pausing_ = true;
    return false;
  }
  return true;
}

bool HeldKeys::EndPause(const KeyEvent& event, long long now) {
  pausing_ = false;
  typed_ = HoldTyped(event, now);
  typed_.stroke = stroke_;
  if (event.key == HostKey::kEscape) {  // seen while SHIFT is still held
    // The pause flag is already cleared, so SHIFT has to be carried by the hold of ESC itself.
    typed_.shift = true;
    return true;
  }
  typed_.Silence();  // the key that resumes is not taken, nor its auto-repeat
  return false;
}

HeldKeys::Typed HeldKeys::HoldTyped(const KeyEvent& event, long long now) {
  Typed hold;
  hold.active = true;
  hold.event = event;
  hold.code = Pc98KeyOf(event);
  // An upper-case letter or shifted symbol may arrive without a Shift bit, so the layout is asked
  // as well.
  bool shiftedCharacter = event.key == HostKey::kCharacter && !event.keypad && Pc98StrokeFor(event.text).shift;
  hold.shift = (event.modifiers & kModShift) || shiftedCharacter;
  hold.ctrl = event.modifiers & kModCtrl;
  hold.grph = event.modifiers & kModAlt;
  hold.pressMs = hold.lastMs = now;
  return hold;
}

// Lapsed presses are skipped here but stay listed until the next TakePress. Keys sharing a code,
// such as both Shifts, keep its bit set while either is held.
KeyMatrix HeldKeys::Matrix(long long nowMs) const {
  KeyMatrix matrix{};
  for (int i = 0; i < pressedCount_; ++i) {
    const Pressed& p = pressed_[i];
    if (IsModifierKey(p.key) || nowMs - p.lastMs < kLostReleaseMs) SetKey(matrix, p.code);
  }
  if (typed_.active && nowMs < typed_.End()) {
    SetKey(matrix, typed_.code);
    if (typed_.shift) SetKey(matrix, kKeyShift);
    if (typed_.ctrl) SetKey(matrix, kKeyCtrl);
    if (typed_.grph) SetKey(matrix, kKeyGrph);
  }
  if (pausing_) SetKey(matrix, kKeyShift);
  return matrix;
}

void HeldKeys::ForgetInferredModifiers(std::uint32_t stroke) {
  // Its auto-repeat goes on as the same stroke, without them.
  if (typed_.active && typed_.stroke <= stroke) typed_.shift = typed_.ctrl = typed_.grph = false;
}

// The stroke counter is kept, so numbers already given out stay older than those of new strokes.
void HeldKeys::ReleaseAll() {
  pressedCount_ = 0;
  typed_ = {};
  pausing_ = false;
}

}  // namespace venko
