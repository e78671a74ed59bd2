// The PC-98 key status table made from the terminal's key events and the time.
//
// Press, repeat and release events (the kitty protocol) set and clear a key's bit, tracked by
// the key, not by the modifier bits; a release without a press or a doubled release does
// nothing, and focus-out releases every key. SHIFT alone is a held SHIFT.
//
// A typed key (a terminal without releases) counts as held from its arrival until its
// auto-repeat stops: kInitialHoldMs when no repeat comes, kRepeatHoldMs after the last repeat
// once repeats have come. Only the newest key repeats, so a new key ends the hold of the one
// before. The modifiers it was typed with (Shift as an upper-case letter, a shifted symbol of
// the keyboard's layout or a CSI 1;2 form; Ctrl; Alt) count as held for the same span, or
// until the program has taken that key (ForgetInferredModifiers): they belong to the key.
//
// SHIFT alone cannot be typed; its stand-in is Ctrl-S: after a typed Ctrl-S, SHIFT counts as
// held until the next key arrives. When that key is ESC, ESC and SHIFT are both held for ESC's
// span (so a pause ends the run, as ESC during a held SHIFT does); any other key ends the
// pause and is not otherwise taken (nor is its auto-repeat).
//
// Host keys for PC-98 keys (Pc98KeyOf): STOP = Pause and Ctrl-C; HELP = F1; F2..F10 = f2..f10;
// F11, F12 = vf1, vf2; the yen key = backslash; ROLL UP = PageUp, ROLL DOWN = PageDown;
// HOME/CLR = Home; GRPH = Alt; CAPS = Caps Lock; INS, DEL, the arrows, ESC, Return, Tab, BS,
// space and the keypad as they are; characters by the PC-98 keyboard's layout. End has no PC-98
// key.
#pragma once

#include <array>
#include <cstdint>

#include "host/key_event.h"

namespace venko {

using KeyMatrix = std::array<std::uint8_t, 16>;

// Marks a PC-98 key code as held; a code outside the table (-1: none) is left out.
inline void SetKey(KeyMatrix& matrix, int code) {
  if (code >= 0 && code < 0x80) matrix[code >> 3] |= static_cast<std::uint8_t>(1u << (code & 7));
}

// The PC-98 key code a host key stands for, or -1 for none.
int Pc98KeyOf(const KeyEvent& event);

class HeldKeys {
 public:
  static constexpr long long kInitialHoldMs = 700;
  static constexpr long long kRepeatHoldMs = 120;
  // A pressed key other than a modifier that gives neither a repeat nor a release for this
  // long counts as released: a release can be lost (and a terminal that forwards legacy bytes
  // sends arrows in the protocol's press form, with no release ever).
  static constexpr long long kLostReleaseMs = 2000;
  static constexpr int kMaxPressed = 16;

  // Takes one event that arrived at nowMs. True when it is a key stroke for the type-ahead
  // buffer: a press, repeat or typed key, not a modifier alone, not a release or focus-out,
  // not the Ctrl-S stand-in or the key that ends its pause (ESC excepted).
  bool Take(const KeyEvent& event, long long nowMs);
  // The key status table at nowMs (nowMs is not before the last event's time).
  KeyMatrix Matrix(long long nowMs) const;
  // True while a typed Ctrl-S holds SHIFT.
  bool Pausing() const { return pausing_; }
  // The number of the key stroke that Take took last (each typed key or press its own).
  std::uint32_t LastStroke() const { return stroke_; }
  // The program has taken the key of that stroke: the modifiers inferred for a typed key of
  // that stroke or of an older one no longer count as held. Presses are not touched.
  void ForgetInferredModifiers(std::uint32_t stroke);
  // Every key up, no pause.
  void ReleaseAll();

 private:
  struct Pressed {
    HostKey key;
    char32_t base;
    bool keypad;
    int code;  // the PC-98 key, fixed at the press (Ctrl+C is STOP even when Ctrl goes up first)
    long long lastMs;
  };
  struct Typed {
    bool active = false;
    KeyEvent event;  // the key as typed, to recognise its repeats
    int code = -1;
    bool shift = false, ctrl = false, grph = false;
    long long pressMs = 0, lastMs = 0;
    bool repeated = false;
    std::uint32_t stroke = 0;
    bool silent = false;  // held as no key and taken as no stroke (Ctrl-S, the key ending its pause)
    void Silence() {
      code = -1;
      shift = ctrl = grph = false;
      silent = true;
    }
    long long End() const { return repeated ? lastMs + kRepeatHoldMs : pressMs + kInitialHoldMs; }
  };

  void TakePress(const KeyEvent& event, long long now);
  void TakeRelease(const KeyEvent& event);
  bool TakeTyped(const KeyEvent& event, long long now);
  bool EndPause(const KeyEvent& event, long long now);
  static Typed HoldTyped(const KeyEvent& event, long long now);

  Pressed pressed_[kMaxPressed] = {};
  int pressedCount_ = 0;
  Typed typed_;
  bool pausing_ = false;
  std::uint32_t stroke_ = 0;
};

}  // namespace venko
