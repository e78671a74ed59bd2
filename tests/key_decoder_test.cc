#include "host/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace venko {
namespace {

const char* const kKeyNames[] = {
    "None", "Char", "Escape", "Return", "Tab", "Backspace", "Insert", "Delete", "Up", "Down", "Left",
    "Right", "Home", "End", "PageUp", "PageDown", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9",
    "F10", "F11", "F12", "Pause", "LeftShift", "RightShift", "LeftCtrl", "RightCtrl", "LeftAlt",
    "RightAlt", "CapsLock",
};

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One event as "T S-a=A": the type (Press, Repeat, Up, Typed, O for focus-out), the modifiers,
// "kp" for the keypad, the key or the character's base, and "=text" when the text differs.
std::string Describe(const KeyEvent& e) {
  std::string out(1, "PRUTO"[static_cast<int>(e.type)]);
  if (e.type == KeyEventType::kFocusOut) return out;
  out += ' ';
  if (e.modifiers & kModCtrl) out += "C-";
  if (e.modifiers & kModAlt) out += "A-";
  if (e.modifiers & kModShift) out += "S-";
  if (e.keypad) out += "kp";
  if (e.key != HostKey::kCharacter) return out + kKeyNames[static_cast<int>(e.key)];
  AppendUtf8(out, e.base);
  if (e.text != e.base) {
    out += '=';
    AppendUtf8(out, e.text);
  }
  return out;
}

std::string Describe(const std::vector<KeyEvent>& events) {
  std::string out;
  for (const KeyEvent& e : events) {
    if (!out.empty()) out += ", ";
    out += Describe(e);
  }
  return out;
}

// The events of bytes that arrive at once; Tick is then called long after, so that a lone
// ESC at the end comes out too.
std::string Decode(KeyboardMode mode, std::string_view bytes) {
  KeyDecoder decoder(mode);
  std::vector<KeyEvent> events;
  decoder.Feed(bytes, 0, events);
  decoder.Tick(10000, events);
  EXPECT_EQ(decoder.HeldBytes(), 0u);
  EXPECT_EQ(decoder.Deadline(), -1);
  return Describe(events);
}

// The same bytes one by one at the same moment: a read boundary never changes a key.
std::string DecodeByteByByte(KeyboardMode mode, std::string_view bytes) {
  KeyDecoder decoder(mode);
  std::vector<KeyEvent> events;
  for (char c : bytes) decoder.Feed(std::string_view(&c, 1), 0, events);
  decoder.Tick(10000, events);
  return Describe(events);
}

struct Case {
  std::string bytes;
  const char* events;
};

void Check(KeyboardMode mode, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(Decode(mode, c.bytes), c.events);
    EXPECT_EQ(DecodeByteByByte(mode, c.bytes), c.events);
  }
}

TEST(KeyDecoder, LegacyBytesAndSequences) {
  Check(KeyboardMode::kLegacy, {
      {"a", "T a"},
      {"A", "T S-a=A"},  // an upper-case letter is Shift with the letter
      {"!", "T !"},
      {"q1 ", "T q, T 1, T  "},
      {"\x03", "T C-c"},
      {"\x13", "T C-s"},
      {std::string(1, '\0'), "T C-@"},
      {"\x1c", "T C-\\"},
      {"\r", "T Return"},
      {"\n", "T Return"},
      {"\t", "T Tab"},
      {"\x7f", "T Backspace"},
      {"\x08", "T C-h"},
      {"\x1b", "T Escape"},
      {"\x1b\x1b", "T Escape, T Escape"},
      {"\x1bx", "T A-x"},  // Alt as an ESC prefix
      {"\x1b\xc3\xa9", "T A-\xc3\xa9"},
      {"\xc3\xa9", "T \xc3\xa9"},
      {"\xe6\x97\xa5", "T \xe6\x97\xa5"},
      {"\xf0\x9f\x98\x80", "T \xf0\x9f\x98\x80"},
      {"\x1b[A", "T Up"},
      {"\x1b[B\x1b[C\x1b[D", "T Down, T Right, T Left"},
      {"\x1bOA", "T Up"},
      {"\x1b[1;2A", "T S-Up"},
      {"\x1b[1;5D", "T C-Left"},
      {"\x1b[1;8C", "T C-A-S-Right"},
      {"\x1b[H\x1b[F\x1bOH\x1bOF", "T Home, T End, T Home, T End"},
      {"\x1b[1~\x1b[4~", "T Home, T End"},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "T Insert, T Delete, T PageUp, T PageDown"},
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", "T F1, T F2, T F3, T F4"},
      {"\x1b[1;2P", "T S-F1"},
      {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", "T F1, T F5, T F6, T F10, T F11, T F12"},
      {"\x1b[15;2~", "T S-F5"},
      {"\x1b[[A\x1b[[E", "T F1, T F5"},  // the Linux console
      {"\x1b[Z", "T S-Tab"},
      {"\x1b[13;2u", "T S-Return"},  // tmux
      {"\x1b[27;2;13~", "T S-Return"},  // modifyOtherKeys
      {"\x1b[27;2;32~", "T S- "},
      {"\x1b[27;2;27~", "T S-Escape"},
      {"\x1bOM\x1bOp\x1bOy\x1bOk", "T kpReturn, T kp0, T kp9, T kp+"},
      {"\x1b[a\x1bOb", "T S-Up, T C-Down"},  // rxvt
      // The kitty protocol's forms are understood; without releases they are typed keys.
      {"\x1b[97;2u", "T S-a=A"},
      {"\x1b[97;1:2u", "T a"},
      {"\x1b[97;1:3u", ""},
      {"\x1b[1;1:3A", ""},
      {"a\x1b[Ab", "T a, T Up, T b"},
  });
}

TEST(KeyDecoder, KittyEvents) {
  Check(KeyboardMode::kKitty, {
      {"\x1b[97u", "P a"},
      {"\x1b[97;1u", "P a"},
      {"\x1b[97;1:1u", "P a"},
      {"\x1b[97;1:2u", "R a"},
      {"\x1b[97;1:3u", "U a"},
      {"\x1b[97;2u", "P S-a=A"},  // the code is the unshifted key
      {"\x1b[97;65u", "P a=A"},   // Caps Lock
      {"\x1b[97;66u", "P S-a"},   // Shift and Caps Lock
      {"\x1b[49:33;2u", "P S-1=!"},   // the shifted key, with the alternate-keys flag
      {"\x1b[49;2;33u", "P S-1=!"},   // the text, with the associated-text flag
      {"\x1b[97;;229u", "P a=\xc3\xa5"},
      {"\x1b[99;5u", "P C-c"},  // Ctrl+C is a key, not a signal
      {"\x1b[99;5:3u", "U C-c"},
      {"\x1b[27u\x1b[13u\x1b[9u\x1b[127u\x1b[32u", "P Escape, P Return, P Tab, P Backspace, P  "},
      {"\x1b[9;2u", "P S-Tab"},
      {"\x1b[57441;2u\x1b[57441;1:3u", "P S-LeftShift, U LeftShift"},  // SHIFT alone
      {"\x1b[57447;2u\x1b[57442;5u\x1b[57448;5u", "P S-RightShift, P C-LeftCtrl, P C-RightCtrl"},
      {"\x1b[57443;3u\x1b[57358u\x1b[57362u", "P A-LeftAlt, P CapsLock, P Pause"},
      {"\x1b[57400u\x1b[57414u\x1b[57417u", "P kp1, P kpReturn, P kpLeft"},
      {"\x1b[A\x1b[1;1:2A\x1b[1;1:3A", "P Up, R Up, U Up"},
      {"\x1b[1;2:3D", "U S-Left"},
      {"\x1b[3;1:3~", "U Delete"},
      {"\x1b[P\x1b[13~\x1b[1;1:3S", "P F1, P F3, U F4"},
      {"\x1b[O", "O"},
      {"\x1b[I", ""},  // focus in
      // What a terminal that does not speak the protocol forwards stays a typed key.
      {"q", "T q"},
      {"\x03", "T C-c"},
      {"\x1b[Z\x1bOA", "T S-Tab, T Up"},
      {"\x1b", "T Escape"},
  });
}

TEST(KeyDecoder, SequencesThatAreNotKeysAreDroppedWhole) {
  const std::string longNumber(1000, '7');
  const std::vector<Case> cases = {
      {"\x1b[?11u", ""},                         // the protocol's flags reply
      {"\x1b[?62;22c", ""},                      // DA1
      {"\x1b[?2026;2$y", ""},                    // DECRPM
      {"\x1b[12;40R", ""},                       // a cursor position report, not F3
      {"\x1b]11;rgb:1a1a/2b2b/3c3c\x07x", "T x"},  // OSC 11 reply, BEL
      {"\x1b]11;rgb:1a1a/2b2b/3c3c\x1b\\x", "T x"},  // ... and ST
      {"\x1bP1$r0m\x1b\\", ""},                  // DCS
      {"\x1b_Gi=1;OK\x1b\\", ""},                // APC
      {"\x1b]0;\xe6\x97\xa5\x07", ""},           // UTF-8 inside a string
      {"\x1b[99X", ""},                          // unknown final
      {"\x1b[200~paste\x1b[201~", "T p, T a, T s, T t, T e"},  // paste brackets are not keys
      {"\x1b[2;3;4;5;6~", ""},                   // too many fields
      {"\x1b[1;999A", ""},                       // modifiers out of range
      {"\x1b[1;1:9A", ""},                       // unknown event type
      {"\x1b[3A", ""},                           // a count where 1 belongs
      {"\x1b[57376u\x1b[57344u\x1b[0u", ""},     // F13, an unknown functional key, no key
      {"\x1b[1114112u", ""},                     // above the largest code point
      {"\x1b[" + longNumber + "u", ""},           // over-long parameters
      {"\x1b[1;" + longNumber + "Ab", "T b"},
      {"\x1b[97 u", ""},                         // an intermediate byte
      {"\x1b[<0;10;5M", ""},                     // a mouse report
      {"\x1b[1;2\x1bOB", "T Down"},              // cut by a new ESC
      {"\x1b[1;\x03", "T C-c"},                  // cut by a control: the control counts
      {"\x1b[1;2\x18" "a", "T a"},               // CAN ends a sequence
      {"\x1b[[Z", ""},                           // not a Linux console F-key
      {"\x1bO5Q", ""},
      {"\xff\xfe\x80\xbf", ""},                  // bytes that start no UTF-8 character
      {"\xc0\xaf\xe0\x80\xaf", ""},              // over-long forms
      {"\xed\xa0\x80", ""},                      // a surrogate
      {"\xe6\x97" "a", "T a"},                   // cut short
      {"\xc2\x85", ""},                          // a C1 control
  };
  Check(KeyboardMode::kLegacy, cases);
  Check(KeyboardMode::kKitty, cases);
}

// A bracketed paste: its characters come as text, marked; line ends, tabs and control
// bytes inside it are dropped, so a paste never presses Return; keys after it are keys.
TEST(KeyDecoder, BracketedPasteGivesTextOnly) {
  for (KeyboardMode mode : {KeyboardMode::kLegacy, KeyboardMode::kKitty}) {
    const std::string bytes = "\x1b[200~b:\\D e\r\n\t\x03\xc3\xa9\x1b[201~\r";
    EXPECT_EQ(Decode(mode, bytes), "T b, T :, T \\, T S-d=D, T  , T e, T \xc3\xa9, T Return");
    EXPECT_EQ(DecodeByteByByte(mode, bytes), "T b, T :, T \\, T S-d=D, T  , T e, T \xc3\xa9, T Return");
    KeyDecoder decoder(mode);
    std::vector<KeyEvent> events;
    decoder.Feed(bytes, 0, events);
    ASSERT_EQ(events.size(), 8u);
    for (std::size_t i = 0; i + 1 < events.size(); ++i) EXPECT_TRUE(events[i].pasted) << i;
    EXPECT_FALSE(events.back().pasted);
  }
  // An end marker that never comes: after a pause the keys count again.
  KeyDecoder decoder(KeyboardMode::kLegacy);
  std::vector<KeyEvent> events;
  decoder.Feed("\x1b[200~a", 0, events);
  EXPECT_EQ(decoder.Deadline(), KeyDecoder::kHalfSequenceMs);
  decoder.Tick(KeyDecoder::kHalfSequenceMs, events);
  decoder.Feed("\r", KeyDecoder::kHalfSequenceMs + 1, events);
  EXPECT_EQ(Describe(events), "T a, T Return");
  EXPECT_TRUE(events[0].pasted);
  EXPECT_FALSE(events[1].pasted);
}

TEST(KeyDecoder, LoneEscapeAfterTheTimeout) {
  KeyDecoder decoder(KeyboardMode::kLegacy);
  std::vector<KeyEvent> events;
  decoder.Feed("\x1b", 1000, events);
  EXPECT_EQ(decoder.Deadline(), 1000 + KeyDecoder::kLoneEscapeMs);
  decoder.Tick(1000 + KeyDecoder::kLoneEscapeMs - 1, events);
  EXPECT_EQ(Describe(events), "");
  decoder.Tick(1000 + KeyDecoder::kLoneEscapeMs, events);
  EXPECT_EQ(Describe(events), "T Escape");
  EXPECT_EQ(decoder.Deadline(), -1);

  // The rest of a sequence within the timeout completes it ...
  events.clear();
  decoder.Feed("\x1b", 2000, events);
  decoder.Feed("[1;2", 2050, events);
  decoder.Feed("A", 2090, events);
  EXPECT_EQ(Describe(events), "T S-Up");

  // ... bytes after it follow an Esc key (Feed lets the time pass first).
  events.clear();
  decoder.Feed("\x1b", 3000, events);
  decoder.Feed("x", 3000 + KeyDecoder::kLoneEscapeMs, events);
  EXPECT_EQ(Describe(events), "T Escape, T x");
}

TEST(KeyDecoder, HalfSequenceDroppedAfterItsTimeout) {
  KeyDecoder decoder(KeyboardMode::kKitty);
  std::vector<KeyEvent> events;
  decoder.Feed("\x1b[57441;1", 0, events);
  EXPECT_EQ(decoder.HeldBytes(), 7u);
  decoder.Feed(":3", KeyDecoder::kHalfSequenceMs - 1, events);  // slow, but still arriving
  decoder.Tick(2 * KeyDecoder::kHalfSequenceMs - 2, events);
  EXPECT_EQ(decoder.HeldBytes(), 9u);
  decoder.Tick(2 * KeyDecoder::kHalfSequenceMs - 1, events);
  EXPECT_EQ(decoder.HeldBytes(), 0u);
  EXPECT_EQ(decoder.Deadline(), -1);
  decoder.Feed("u", 5000, events);  // after the drop: a key of its own
  EXPECT_EQ(Describe(events), "T u");

  events.clear();
  decoder.Feed("\x1b]11;rgb:", 6000, events);  // a reply cut off
  decoder.Feed("q", 6000 + KeyDecoder::kHalfSequenceMs, events);
  EXPECT_EQ(Describe(events), "T q");
}

TEST(KeyDecoder, OverlongParametersKeepBoundedMemory) {
  KeyDecoder decoder(KeyboardMode::kKitty);
  std::vector<KeyEvent> events;
  decoder.Feed("\x1b[", 0, events);
  for (int i = 1; i <= 10000; ++i) {
    decoder.Feed("1;", i, events);
    ASSERT_LE(decoder.HeldBytes(), KeyDecoder::kMaxSequence);
  }
  decoder.Feed("u\x1b[97u", 10000, events);
  EXPECT_EQ(Describe(events), "P a");
}

}  // namespace
}  // namespace venko
