// A key as the terminal reports it: which key, what happened to it, and the modifiers.
#pragma once

#include <cstdint>

namespace venko {

// The host keys the terminal can name. A key that types a character is kCharacter, with the
// character in the event.
enum class HostKey : std::uint8_t {
  kNone,
  kCharacter,
  kEscape,
  kReturn,
  kTab,
  kBackspace,
  kInsert,
  kDelete,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kF1,  // kF1 + n - 1 is Fn, up to kF12
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kPause,
  // Modifier keys alone: only the kitty keyboard protocol reports them.
  kLeftShift,
  kRightShift,
  kLeftCtrl,
  kRightCtrl,
  kLeftAlt,
  kRightAlt,
  kCapsLock,
};

inline bool IsModifierKey(HostKey key) { return key >= HostKey::kLeftShift; }

enum class KeyEventType : std::uint8_t {
  kPress,     // the kitty protocol: the key went down ...
  kRepeat,    // ... is still down (auto-repeat) ...
  kRelease,   // ... went up.
  kTyped,     // a terminal without key releases: the key was typed (or repeated); no release follows
  kFocusOut,  // the terminal lost the focus: no key of it is held any more (key is kNone)
};

inline constexpr std::uint8_t kModShift = 1;
inline constexpr std::uint8_t kModAlt = 2;
inline constexpr std::uint8_t kModCtrl = 4;

struct KeyEvent {
  KeyEventType type = KeyEventType::kTyped;
  HostKey key = HostKey::kNone;
  std::uint8_t modifiers = 0;  // kModShift | kModAlt | kModCtrl as the terminal reported them
  bool keypad = false;         // the key is on the numeric keypad (kitty protocol only)
  // kCharacter: the key's own character, unshifted ('a' for Shift+A; kitty reports the key,
  // so Shift+1 is '1' there, while a legacy terminal only shows '!').
  char32_t base = 0;
  // kCharacter: the character the key types, Shift (or Caps Lock) applied ('A'); for a Ctrl
  // combination the character the control byte belongs to ('c' for Ctrl+C, 03h).
  char32_t text = 0;
  // A character of a text pasted into the terminal (bracketed paste): text, not a key held.
  bool pasted = false;

  bool operator==(const KeyEvent&) const = default;
};

}  // namespace venko
