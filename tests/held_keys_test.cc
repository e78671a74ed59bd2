#include "host/held_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/key_decoder.h"
#include "machine/pc98_keys.h"

namespace venko {
namespace {

// The PC-98 keys whose bits are set.
std::vector<int> Codes(const KeyMatrix& matrix) {
  std::vector<int> codes;
  for (int code = 0; code < 0x80; ++code) {
    if ((matrix[code >> 3] >> (code & 7)) & 1) codes.push_back(code);
  }
  return codes;
}

using KeyList = std::vector<int>;

// Feeds terminal bytes through a decoder into the held keys, as the host machine does.
class Keyboard {
 public:
  explicit Keyboard(KeyboardMode mode) : decoder_(mode) {}

  // The number of events taken as key strokes.
  int Send(std::string_view bytes, long long now) {
    std::vector<KeyEvent> events;
    decoder_.Feed(bytes, now, events);
    return TakeAll(events, now);
  }
  int Tick(long long now) {
    std::vector<KeyEvent> events;
    decoder_.Tick(now, events);
    return TakeAll(events, now);
  }
  KeyList Held(long long now) const { return Codes(held_.Matrix(now)); }
  HeldKeys& keys() { return held_; }

 private:
  int TakeAll(const std::vector<KeyEvent>& events, long long now) {
    int strokes = 0;
    for (const KeyEvent& e : events) strokes += held_.Take(e, now);
    return strokes;
  }
  KeyDecoder decoder_;
  HeldKeys held_;
};

TEST(HeldKeys, HostKeysForPc98Keys) {
  struct Case {
    const char* bytes;
    int code;
  };
  const Case cases[] = {
      {"\x1b[99;5u", kKeyStop},      {"\x1b[57362u", kKeyStop},     {"\x1b[P", kKeyHelp},
      {"\x1b[5~", kKeyRollUp},       {"\x1b[6~", kKeyRollDown},     {"\\", kKeyYen},
      {"\x1b[2~", kKeyIns},          {"\x1b[3~", kKeyDel},          {"\x1b[A", kKeyUp},
      {"\x1b[D", kKeyLeft},          {"\x1b[C", kKeyRight},         {"\x1b[B", kKeyDown},
      {"\x1b[H", kKeyHomeClr},       {"\x1b[27u", kKeyEsc},         {"\x1b[13u", kKeyReturn},
      {"\x1b[127u", kKeyBackspace},  {"\x1b[9u", kKeyTab},          {"\x1b[32u", kKeySpace},
      {"\x1b[113u", kKeyQ},          {"\x1b[100u", kKeyD},          {"\x1b[49u", kKey1},
      {"\x1b[48u", kKey0},           {"\x1b[64u", kKeyAt},          {"\x1b[95u", kKeyUnderscore},
      {"\x1b[15~", kKeyF1 + 4},      {"\x1b[21~", kKeyF1 + 9},      {"\x1b[23~", kKeyVf1},
      {"\x1b[57399u", kKeyPad0},     {"\x1b[57411u", kKeyPadAsterisk}, {"\x1b[57409u", kKeyPadPeriod},
      {"\x1b[57441u", kKeyShift},    {"\x1b[57447u", kKeyShift},    {"\x1b[57442u", kKeyCtrl},
      {"\x1b[57443u", kKeyGrph},     {"\x1b[57358u", kKeyCaps},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    Keyboard keyboard(KeyboardMode::kKitty);
    keyboard.Send(c.bytes, 0);
    EXPECT_EQ(keyboard.Held(0), KeyList{c.code});
  }
  Keyboard end(KeyboardMode::kKitty);
  end.Send("\x1b[F\x1b[57376u", 0);  // End and F13: no PC-98 key
  EXPECT_EQ(end.Held(0), KeyList{});
}

TEST(HeldKeys, KittyPressAndReleaseByKey) {
  Keyboard keyboard(KeyboardMode::kKitty);
  EXPECT_EQ(keyboard.Send("\x1b[57441;2u", 0), 0);  // SHIFT alone is held, but types nothing
  EXPECT_EQ(keyboard.Held(100000), (KeyList{kKeyShift}));
  EXPECT_EQ(keyboard.Send("\x1b[97;2u", 10), 1);
  EXPECT_EQ(keyboard.Held(10), (KeyList{kKeyA, kKeyShift}));
  EXPECT_EQ(keyboard.Send("\x1b[57441;1:3u", 20), 0);  // SHIFT up first
  EXPECT_EQ(keyboard.Held(20), (KeyList{kKeyA}));
  EXPECT_EQ(keyboard.Send("\x1b[97;1:3u", 30), 0);  // the release names the key without Shift
  EXPECT_EQ(keyboard.Held(30), KeyList{});
  // A release without a press and a doubled release change nothing.
  keyboard.Send("\x1b[113;1:3u\x1b[113u\x1b[113;1:3u\x1b[113;1:3u", 40);
  EXPECT_EQ(keyboard.Held(40), KeyList{});
}

TEST(HeldKeys, KittyCtrlCIsStopUntilItsRelease) {
  Keyboard keyboard(KeyboardMode::kKitty);
  keyboard.Send("\x1b[57442;5u\x1b[99;5u", 0);
  EXPECT_EQ(keyboard.Held(0), (KeyList{kKeyStop, kKeyCtrl}));
  keyboard.Send("\x1b[57442;1:3u", 10);
  EXPECT_EQ(keyboard.Held(10), (KeyList{kKeyStop}));
  keyboard.Send("\x1b[99;1:3u", 20);
  EXPECT_EQ(keyboard.Held(20), KeyList{});
}

TEST(HeldKeys, KittyFocusOutReleasesEverything) {
  Keyboard keyboard(KeyboardMode::kKitty);
  keyboard.Send("\x1b[57441;2u\x1b[113;2u\x1b[A", 0);
  EXPECT_EQ(keyboard.Held(0), (KeyList{kKeyQ, kKeyUp, kKeyShift}));
  keyboard.Send("\x1b[O", 10);
  EXPECT_EQ(keyboard.Held(10), KeyList{});
}

TEST(HeldKeys, KittyKeyWithoutReleaseOrRepeatTimesOut) {
  Keyboard keyboard(KeyboardMode::kKitty);
  keyboard.Send("\x1b[57441;2u\x1b[113u", 0);
  keyboard.Send("\x1b[113;1:2u", 1000);  // repeats keep it held
  EXPECT_EQ(keyboard.Held(1000 + HeldKeys::kLostReleaseMs - 1), (KeyList{kKeyQ, kKeyShift}));
  EXPECT_EQ(keyboard.Held(1000 + HeldKeys::kLostReleaseMs), (KeyList{kKeyShift}));  // SHIFT never
}

TEST(HeldKeys, KittyTableIsBounded) {
  Keyboard keyboard(KeyboardMode::kKitty);
  const std::string letters = "abcdefghijklmnopqrst";  // 20 keys down at once
  for (std::size_t i = 0; i < letters.size(); ++i) {
    keyboard.Send("\x1b[" + std::to_string(static_cast<int>(letters[i])) + "u", static_cast<long long>(i));
  }
  KeyList held = keyboard.Held(20);
  EXPECT_EQ(held.size(), static_cast<std::size_t>(HeldKeys::kMaxPressed));
  EXPECT_EQ(std::count(held.begin(), held.end(), kKeyA), 0);  // the oldest went
  EXPECT_EQ(std::count(held.begin(), held.end(), kKeyT), 1);
}

TEST(HeldKeys, TypedKeyHeldUntilItsRepeatStops) {
  Keyboard keyboard(KeyboardMode::kLegacy);
  EXPECT_EQ(keyboard.Send("q", 0), 1);
  EXPECT_EQ(keyboard.Held(0), KeyList{kKeyQ});
  EXPECT_EQ(keyboard.Held(HeldKeys::kInitialHoldMs - 1), KeyList{kKeyQ});
  EXPECT_EQ(keyboard.Held(HeldKeys::kInitialHoldMs), KeyList{});  // no repeat came: let go

  // Held from the press through the initial delay and its repeats, until they stop.
  keyboard.Send("q", 1000);
  for (long long t = 1500; t <= 2500; t += 40) {
    EXPECT_EQ(keyboard.Held(t - 1), KeyList{kKeyQ}) << t;
    EXPECT_EQ(keyboard.Send("q", t), 1);
  }
  const long long last = 2500;
  EXPECT_EQ(keyboard.Held(last + HeldKeys::kRepeatHoldMs - 1), KeyList{kKeyQ});
  EXPECT_EQ(keyboard.Held(last + HeldKeys::kRepeatHoldMs), KeyList{});

  // Typed again after the hold ended: a new press with the full initial hold.
  keyboard.Send("q", 3000);
  EXPECT_EQ(keyboard.Held(3000 + HeldKeys::kInitialHoldMs - 1), KeyList{kKeyQ});
}

TEST(HeldKeys, OnlyTheNewestTypedKeyIsHeld) {
  Keyboard keyboard(KeyboardMode::kLegacy);
  keyboard.Send("q", 0);
  keyboard.Send("w", 100);
  EXPECT_EQ(keyboard.Held(150), KeyList{kKeyW});
  keyboard.Send("q", 200);  // q again after another key: a new press, not a repeat
  EXPECT_EQ(keyboard.Held(200 + HeldKeys::kInitialHoldMs - 1), KeyList{kKeyQ});
}

TEST(HeldKeys, TypedModifiersHeldWithTheirKey) {
  struct Case {
    const char* bytes;
    KeyList held;
  };
  const Case cases[] = {
      {"A", {kKeyA, kKeyShift}},
      {"!", {kKey1, kKeyShift}},  // shifted on the PC-98 keyboard
      {"_", {kKeyUnderscore, kKeyShift}},
      {"1", {kKey1}},
      {"\x1b[1;2A", {kKeyUp, kKeyShift}},
      {"\x1b[Z", {kKeyTab, kKeyShift}},
      {"\x1b[13;2u", {kKeyReturn, kKeyShift}},
      {"\x1b[27;2;13~", {kKeyReturn, kKeyShift}},
      {"\x03", {kKeyStop, kKeyCtrl}},  // Ctrl-C is STOP
      {"\x04", {kKeyD, kKeyCtrl}},
      {"\x08", {kKeyH, kKeyCtrl}},  // Ctrl-H; the Backspace key sends 7Fh
      {"\x1bx", {kKeyX, kKeyGrph}},
      {"\xe6\x97\xa5", {}},  // a character no key types is no key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    Keyboard keyboard(KeyboardMode::kLegacy);
    keyboard.Send(c.bytes, 0);
    EXPECT_EQ(keyboard.Held(10), c.held);
    EXPECT_EQ(keyboard.Held(HeldKeys::kInitialHoldMs), KeyList{});
  }
}

TEST(HeldKeys, LoneEscapeHeldFromWhenItIsKnown) {
  Keyboard keyboard(KeyboardMode::kLegacy);
  keyboard.Send("\x1b", 0);
  EXPECT_EQ(keyboard.Held(50), KeyList{});  // still maybe a sequence
  EXPECT_EQ(keyboard.Tick(KeyDecoder::kLoneEscapeMs), 1);
  EXPECT_EQ(keyboard.Held(KeyDecoder::kLoneEscapeMs), KeyList{kKeyEsc});
}

TEST(HeldKeys, CtrlSPausesUntilTheNextKey) {
  Keyboard keyboard(KeyboardMode::kLegacy);
  EXPECT_EQ(keyboard.Send("\x13", 0), 0);  // taken as the pause, not as a key stroke
  EXPECT_TRUE(keyboard.keys().Pausing());
  EXPECT_EQ(keyboard.Held(0), KeyList{kKeyShift});
  EXPECT_EQ(keyboard.Send("\x13", 600), 0);  // its own auto-repeat does not end it
  EXPECT_EQ(keyboard.Held(60000), KeyList{kKeyShift});
  EXPECT_EQ(keyboard.Send("x", 60000), 0);  // the next key ends the pause and is not taken
  EXPECT_FALSE(keyboard.keys().Pausing());
  EXPECT_EQ(keyboard.Held(60000), KeyList{});
  EXPECT_EQ(keyboard.Send("x", 60500), 0);  // nor is its auto-repeat
  EXPECT_EQ(keyboard.Held(60500), KeyList{});
  EXPECT_EQ(keyboard.Send("y", 60600), 1);  // the next key is a key again
  EXPECT_EQ(keyboard.Held(60600), KeyList{kKeyY});
}

TEST(HeldKeys, EscapeDuringTheCtrlSPauseIsSeenWithShift) {
  Keyboard keyboard(KeyboardMode::kLegacy);
  keyboard.Send("\x13", 0);
  keyboard.Send("\x1b", 5000);
  EXPECT_EQ(keyboard.Held(5050), KeyList{kKeyShift});  // the ESC is not known yet
  EXPECT_EQ(keyboard.Tick(5000 + KeyDecoder::kLoneEscapeMs), 1);
  const long long esc = 5000 + KeyDecoder::kLoneEscapeMs;
  EXPECT_FALSE(keyboard.keys().Pausing());
  EXPECT_EQ(keyboard.Held(esc), (KeyList{kKeyEsc, kKeyShift}));
  EXPECT_EQ(keyboard.Held(esc + HeldKeys::kInitialHoldMs - 1), (KeyList{kKeyEsc, kKeyShift}));
  EXPECT_EQ(keyboard.Held(esc + HeldKeys::kInitialHoldMs), KeyList{});
}

TEST(HeldKeys, FocusOutEndsTheCtrlSPause) {
  Keyboard keyboard(KeyboardMode::kKitty);  // a terminal forwarding legacy bytes in kitty mode
  keyboard.Send("\x13", 0);
  EXPECT_EQ(keyboard.Held(10), KeyList{kKeyShift});
  keyboard.Send("\x1b[O", 20);
  EXPECT_EQ(keyboard.Held(20), KeyList{});
  EXPECT_FALSE(keyboard.keys().Pausing());
}

TEST(HeldKeys, KittyCtrlSIsAKey) {
  Keyboard keyboard(KeyboardMode::kKitty);
  EXPECT_EQ(keyboard.Send("\x1b[115;5u", 0), 1);
  EXPECT_FALSE(keyboard.keys().Pausing());
  EXPECT_EQ(keyboard.Held(0), KeyList{kKeyS});
}

}  // namespace
}  // namespace venko
