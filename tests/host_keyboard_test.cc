#include "host/host_keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "machine/key_assignments.h"
#include "machine/pc98_keys.h"

namespace venko {
namespace {

bool Held(const HostKeyboard& keyboard, int code, long long now = 0) {
  return (keyboard.MatrixByte(code >> 3, now) >> (code & 7)) & 1;
}

struct Table {
  std::uint8_t bytes[kKeyAssignmentTableSize] = {};
  void Assign(int keyNumber, std::string_view codes) {
    std::uint8_t entry[kKeyAssignmentSize] = {};
    for (std::size_t i = 0; i < codes.size(); ++i) entry[i] = static_cast<std::uint8_t>(codes[i]);
    AssignKey(bytes, keyNumber, entry);
  }
};

KeyEvent Key(HostKey key, std::uint8_t modifiers = 0, char32_t character = 0) {
  KeyEvent event;
  event.key = key;
  event.modifiers = modifiers;
  event.base = character;
  event.text = character;
  return event;
}

// The editing keys give what the assignment in force says: the terminal's own sequences at
// first, file management's single codes while it has them.
TEST(HostKeyboard, StrokesGiveTheBytesOfTheAssignmentInForce) {
  Table terminal;
  terminal.Assign(kAssignUp, "\x1b[A");
  terminal.Assign(kAssignHelp, "\x1bOP");
  Table editing = terminal;
  editing.Assign(kAssignUp, "\x0b");
  editing.Assign(kAssignHelp, "\x0f");
  editing.Assign(kAssignInsert, "\x16");
  struct Case {
    KeyEvent event;
    std::string withTerminalKeys;
    std::string withEditingKeys;
  };
  const Case cases[] = {
      {Key(HostKey::kUp), "\x1b[A", "\x0b"},
      {Key(HostKey::kF1), "\x1bOP", "\x0f"},
      {Key(HostKey::kInsert), "", "\x16"},
      {Key(HostKey::kEnd), "", ""},
      {Key(HostKey::kCharacter, 0, 'a'), "a", "a"},
      {Key(HostKey::kCharacter, kModCtrl, 'c'), "\x03", "\x03"},
      {Key(HostKey::kCharacter, 0, U'\u3042'), "\x82\xa0", "\x82\xa0"},  // あ in Shift-JIS
      {Key(HostKey::kCharacter, 0, U'\U0001F600'), "", ""},              // no Shift-JIS code
      {Key(HostKey::kEscape), "\x1b", "\x1b"},
      {Key(HostKey::kReturn), "\r", "\r"},
      {Key(HostKey::kBackspace), "\b", "\b"},
  };
  for (const Case& c : cases) {
    std::string bytes;
    AppendStrokeBytes(c.event, terminal.bytes, bytes);
    EXPECT_EQ(bytes, c.withTerminalKeys);
    bytes.clear();
    AppendStrokeBytes(c.event, editing.bytes, bytes);
    EXPECT_EQ(bytes, c.withEditingKeys);
  }
}

// Scripted input: a waiting byte holds its key, the byte read last holds its key (and SHIFT
// for an upper-case letter) until the next read; after the end a read gives -1.
TEST(HostKeyboard, ScriptedBytesAreKeysInOrder) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "dY", 2), 2);
  close(fds[1]);
  Table table;
  HostKeyboard keyboard(fds[0], KeySource::kBytes, KeyboardMode::kLegacy, table.bytes);
  EXPECT_FALSE(Held(keyboard, kKeyD));
  keyboard.Poll(0);
  EXPECT_TRUE(keyboard.ByteWaiting());
  // A waiting byte is a key held that nothing polls by name: the walk never takes it.
  EXPECT_TRUE(Held(keyboard, kWaitingByteKey));
  EXPECT_FALSE(Held(keyboard, kKeyD));
  EXPECT_EQ(keyboard.TakeByte(), 'd');
  EXPECT_TRUE(Held(keyboard, kKeyD));
  EXPECT_FALSE(Held(keyboard, kKeyY));  // waiting now
  EXPECT_TRUE(Held(keyboard, kWaitingByteKey));
  EXPECT_FALSE(Held(keyboard, kKeyShift));
  keyboard.Flush();  // the type-ahead of a terminal only
  EXPECT_EQ(keyboard.TakeByte(), 'Y');
  EXPECT_TRUE(Held(keyboard, kKeyShift));
  EXPECT_FALSE(Held(keyboard, kKeyD));
  keyboard.LetGo();  // time passed: the key read last is let go
  EXPECT_FALSE(Held(keyboard, kKeyShift));
  EXPECT_FALSE(Held(keyboard, kKeyY));
  EXPECT_FALSE(keyboard.Ended());
  keyboard.Poll(0);
  EXPECT_TRUE(keyboard.Ended());
  EXPECT_TRUE(Held(keyboard, kWaitingByteKey));  // the end is read like a key
  EXPECT_EQ(keyboard.TakeByte(), -1);
  EXPECT_FALSE(Held(keyboard, kKeyY));
  EXPECT_FALSE(Held(keyboard, kKeyShift));
  close(fds[0]);
}

TEST(HostKeyboard, TerminalKeysAreHeldAndTypedAhead) {
  Table table;
  HostKeyboard legacy(-1, KeySource::kTerminal, KeyboardMode::kLegacy, table.bytes);
  legacy.Feed("q\x1b[1;2A", 1000);
  EXPECT_TRUE(Held(legacy, kKeyUp, 1000));
  EXPECT_TRUE(Held(legacy, kKeyShift, 1000));
  EXPECT_FALSE(Held(legacy, kKeyUp, 3000));
  EXPECT_EQ(legacy.TakeByte(), 'q');
  EXPECT_FALSE(legacy.ByteWaiting());  // the arrow has no assignment in this table
  legacy.Feed("ab", 1100);
  legacy.Flush();
  EXPECT_EQ(legacy.TakeByte(), -1);

  HostKeyboard kitty(-1, KeySource::kTerminal, KeyboardMode::kKitty, table.bytes);
  kitty.Feed("\x1b[57441;2u", 0);  // SHIFT alone
  EXPECT_TRUE(Held(kitty, kKeyShift, 5000));
  EXPECT_FALSE(kitty.ByteWaiting());
  kitty.Feed("\x1b[57441;1:3u", 5000);
  EXPECT_FALSE(Held(kitty, kKeyShift, 5000));
  kitty.ClearPressed();
  // A tap read together with its release is up, but pressed since its byte was last taken:
  // once for each byte.
  kitty.Feed("\x1b[113u\x1b[113;1:3u\x1b[99;5u\x1b[99;5:3u", 5000);
  EXPECT_FALSE(Held(kitty, kKeyQ, 5000));
  EXPECT_EQ(kitty.TakePressed(kKeyQ >> 3), 1 << (kKeyQ & 7));
  EXPECT_EQ(kitty.TakePressed(kKeyQ >> 3), 0);
  EXPECT_EQ(kitty.TakePressed(kKeyStop >> 3), 1 << (kKeyStop & 7));
  EXPECT_EQ(kitty.TakePressed(kKeyStop >> 3), 0);
  while (kitty.TakeByte() >= 0) {
  }
  kitty.Feed("\x1b[122;5u", 5000);  // Ctrl+Z: a suspend, no byte
  EXPECT_TRUE(kitty.TakeSuspendRequest());
  EXPECT_FALSE(kitty.TakeSuspendRequest());
  EXPECT_FALSE(kitty.ByteWaiting());
  // With the text the program asks for, a shifted key types its own character: SHIFT+\ on a
  // US layout is the bar key, not the yen key; SHIFT+; is ":".
  kitty.Feed("\x1b[92;2;124u\x1b[92;1:3u\x1b[59;2;58u", 6000);
  EXPECT_EQ(kitty.TakeByte(), '|');
  EXPECT_EQ(kitty.TakeByte(), ':');
}

// A pasted text goes to the type-ahead whole and holds no key: a Q in it stops nothing.
TEST(HostKeyboard, PastedTextHoldsNoKey) {
  Table table;
  HostKeyboard keyboard(-1, KeySource::kTerminal, KeyboardMode::kLegacy, table.bytes);
  keyboard.Feed("\x1b[200~Qd\r\x1b[201~", 1000);
  EXPECT_FALSE(Held(keyboard, kKeyQ, 1000));
  EXPECT_FALSE(Held(keyboard, kKeyShift, 1000));
  EXPECT_FALSE(Held(keyboard, kKeyReturn, 1000));
  std::string typed;
  for (int b = keyboard.TakeByte(); b >= 0; b = keyboard.TakeByte()) typed.push_back(static_cast<char>(b));
  EXPECT_EQ(typed, "Qd");
}

// In a Shift-JIS locale the terminal types Shift-JIS; a character's two bytes may come in
// two reads.
TEST(HostKeyboard, ShiftJisTypedInAShiftJisLocale) {
  Table table;
  HostKeyboard keyboard(-1, KeySource::kTerminal, KeyboardMode::kLegacy, table.bytes);
  keyboard.SetShiftJisInput(true);
  keyboard.Feed("a\x82", 0);
  keyboard.Feed("\xa0\xb1", 10);  // あ, then the half-width ｱ
  keyboard.Feed("\x82\r", 20);     // a lead byte cut off: the Return still counts
  std::string typed;
  for (int b; (b = keyboard.TakeByte()) >= 0;) typed.push_back(static_cast<char>(b));
  EXPECT_EQ(typed, "a\x82\xa0\xb1\r");
}

}  // namespace
}  // namespace venko
