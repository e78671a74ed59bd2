// The line editor and the path prompt on the script machine: typed text, the editing keys
// with and without SHIFT or CTRL, Shift-JIS double-byte characters, the limit, the ending
// keys, and the drive stepping of the path prompt.
#include "finder/line_input.h"

#include <cstring>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "finder/drive_table.h"
#include "finder/installed_block.h"
#include "finder/run.h"
#include "machine/console_colour.h"
#include "machine/key_assignments.h"
#include "pc98/keyboard.h"
#include "script/script_machine.h"
#include "support/temp_tree.h"

namespace venko::testing {
namespace {

// 亜 (889Fh: its trail byte lies in the lead-byte range) and 表 (955Ch: its trail byte is a
// backslash).
const std::string kA = "\x88\x9f";
const std::string kHyo = "\x95\x5c";

using Key = std::function<void(ScriptMachine&)>;

// A key is a function rather than bytes because the case tables are built before any machine
// exists; the test calls it later with its own machine. The bytes are captured by copy, since the
// string passed in is often a temporary that is gone by then.
Key Typed(const std::string& bytes) {
  return [bytes](ScriptMachine& m) { m.TypeKeys(bytes); };
}
Key Editing(int keyNumber) {
  return [keyNumber](ScriptMachine& m) { m.TypeAssignedKey(keyNumber); };
}
Key WithShift(int keyNumber) {
  return [keyNumber](ScriptMachine& m) { m.TypeAssignedKey(keyNumber, {kKeyShift}); };
}
// The cases expect the same result as with SHIFT held: left goes to the start, right goes to the
// end, and DEL cuts from the cursor on.
Key WithCtrl(int keyNumber) {
  return [keyNumber](ScriptMachine& m) { m.TypeAssignedKey(keyNumber, {kKeyCtrl}); };
}
// BS and Ctrl-H both arrive as 08h, so the byte alone cannot tell them apart. This one is typed
// with no modifier held, which is what makes the editor delete instead of moving the cursor.
Key Backspace() {
  return [](ScriptMachine& m) { m.TypeKey('\x08', {}); };
}

Key CtrlH() {
  return [](ScriptMachine& m) { m.TypeControl('h'); };
}

// A machine ready for one edit. Keys are queued on the machine first, and then LineEdit or
// PromptLine is called on the run and reads them.
struct Editor {
  // With no drives given, the machine gets drive 0 alone, mounted on the fixture's own tree.
  explicit Editor(std::vector<DriveMount> drives = {})
      : machine(drives.empty() ? std::vector<DriveMount>{{0, DriveKind::kSasi, tree.Root()}} : std::move(drives),
                tree.Root(), {}),
        run(machine, InstalledBlock()) {
    // The keys file management leaves alone send a terminal's sequences, as on the host.
    for (const auto& [keyNumber, bytes] : {std::pair{kAssignHome, "\x1b[H"}, std::pair{kAssignRollUp, "\x1b[5~"},
                                           std::pair{kAssignRollDown, "\x1b[6~"}}) {
      // Zero-filled because the copy below takes the sequence without its terminator; the codes
      // after it must read as 0. A sequence may not be longer than kKeyAssignmentSize.
      std::uint8_t codes[kKeyAssignmentSize] = {};
      std::memcpy(codes, bytes, std::strlen(bytes));
      machine.WriteKeyAssignment(keyNumber, codes);
    }
    SetEditingKeys(machine);
    BuildDriveTable(run);
  }
  // The order of these three members matters: the machine is built from the tree's root and the
  // run from the machine, and they are destroyed in reverse.
  TempTree tree;
  ScriptMachine machine;
  venko::Run run;
};

TEST(IsLeadByteAt, ScansFromTheStart) {
  const std::string text = "a" + kA + kA + "b" + kHyo;  // a 88 9F 88 9F b 95 5C
  // One entry per byte of the text. Position 2 holds 9Fh, a value from the lead range, yet the
  // answer is 0 because 88h at position 1 has claimed it as its trail. Looking at the byte alone
  // would give 1, hence the scan from the start.
  const int expected[] = {0, 1, 0, 1, 0, 0, 1, 0};
  for (int pos = 0; pos < static_cast<int>(sizeof expected / sizeof expected[0]); ++pos) {
    SCOPED_TRACE(pos);
    EXPECT_EQ(IsLeadByteAt(text.c_str(), pos), expected[pos]);
  }
  // A position before the text, as left of a cursor at the start, is answered with 0.
  EXPECT_EQ(IsLeadByteAt(text.c_str(), -1), 0);
  // Two lead-range bytes in a row are one character: the second is the trail.
  EXPECT_EQ(IsLeadByteAt("\x88\x88\x88", 1), 0);
  // The third byte starts a new character and counts as a lead byte although only the terminator
  // follows it.
  EXPECT_EQ(IsLeadByteAt("\x88\x88\x88", 2), 1);
  // Half-width katakana are single bytes.
  EXPECT_EQ(IsLeadByteAt("\xb1\x88\x9f", 1), 1);
}

// Each case queues its keys, runs one edit and compares both the way it ended and the bytes left
// in the buffer. The text is checked for the endings other than Return too, since the edits made
// up to then are kept.
TEST(LineEdit, EditingKeys) {
  struct Case {
    const char* what;
    std::string start;
    // A byte offset into the start text, not a count of characters: after "a" and one kanji it is
    // 3.
    int cursor;
    // The limit in bytes. At 3, "ab" has no room for a kanji (2 + 2 = 4), but the "c" typed next
    // still fits. A start text over the limit is not cut: "abcde" refuses x, BS makes it "abcd",
    // and y is refused as well because 4 is still not below 3.
    int max;
    std::vector<Key> keys;  // Return is typed after them unless they end the edit
    std::string text;
    EditEnd result;
  } cases[] = {
      {"typed text goes in", "", 0, 60, {Typed("abc")}, "abc", EditEnd::kAccepted},
      {"at the cursor", "ac", 1, 60, {Typed("b")}, "abc", EditEnd::kAccepted},
      {"the limit drops the rest", "", 0, 3, {Typed("abcd")}, "abc", EditEnd::kAccepted},
      {"a kanji with one byte left is dropped whole", "ab", 2, 3, {Typed(kA), Typed("c")}, "abc", EditEnd::kAccepted},
      {"a kanji with two bytes left goes in", "a", 1, 3, {Typed(kA)}, "a" + kA, EditEnd::kAccepted},
      {"a lead byte with no trail byte after it is dropped with what followed", "", 0, 60, {Typed("a\x88\x0d" "b")},
       "ab", EditEnd::kAccepted},
      {"right over a lone lead byte at the end stays in the text", "a\x88", 1, 60, {Editing(kAssignRight), Typed("x")},
       "a\x88x", EditEnd::kAccepted},
      {"BS removes a kanji whole", "a" + kA, 3, 60, {Backspace()}, "a", EditEnd::kAccepted},
      {"BS removes one byte", "ab", 2, 60, {Backspace()}, "a", EditEnd::kAccepted},
      {"BS at the start does nothing", "ab", 0, 60, {Backspace()}, "ab", EditEnd::kAccepted},
      {"BS after a kanji whose trail is a backslash", kHyo + "x", 2, 60, {Backspace()}, "x", EditEnd::kAccepted},
      {"left steps over a kanji", kA + kA, 4, 60, {Editing(kAssignLeft), Typed("x")}, kA + "x" + kA, EditEnd::kAccepted},
      {"right steps over a kanji", kA + kA, 0, 60, {Editing(kAssignRight), Typed("x")}, kA + "x" + kA, EditEnd::kAccepted},
      {"left steps one byte", "ab", 2, 60, {Editing(kAssignLeft), Typed("x")}, "axb", EditEnd::kAccepted},
      {"left at the start does nothing", "ab", 0, 60, {Editing(kAssignLeft), Typed("x")}, "xab", EditEnd::kAccepted},
      {"right at the end does nothing", "ab", 2, 60, {Editing(kAssignRight), Typed("x")}, "abx", EditEnd::kAccepted},
      {"SHIFT+left goes to the start", "a" + kA + "c", 4, 60, {WithShift(kAssignLeft), Typed("x")}, "xa" + kA + "c",
       EditEnd::kAccepted},
      {"CTRL+left goes to the start", "abc", 3, 60, {WithCtrl(kAssignLeft), Typed("x")}, "xabc", EditEnd::kAccepted},
      {"SHIFT+right goes to the end", "abc", 0, 60, {WithShift(kAssignRight), Typed("x")}, "abcx", EditEnd::kAccepted},
      {"CTRL+right goes to the end", "abc", 0, 60, {WithCtrl(kAssignRight), Typed("x")}, "abcx", EditEnd::kAccepted},
      {"DEL removes a kanji whole", kA + "b", 0, 60, {Editing(kAssignDelete)}, "b", EditEnd::kAccepted},
      {"DEL removes one byte", "abc", 1, 60, {Editing(kAssignDelete)}, "ac", EditEnd::kAccepted},
      {"DEL at the end does nothing", "abc", 3, 60, {Editing(kAssignDelete)}, "abc", EditEnd::kAccepted},
      {"SHIFT+DEL cuts to the end", "abcdef", 2, 60, {WithShift(kAssignDelete)}, "ab", EditEnd::kAccepted},
      {"CTRL+DEL cuts to the end", "ab" + kA + "ef", 2, 60, {WithCtrl(kAssignDelete)}, "ab", EditEnd::kAccepted},
      {"INS, HELP and TAB are ignored", "ab", 1, 60,
       {Editing(kAssignInsert), Editing(kAssignHelp), Typed("\t"), Typed("x")}, "axb", EditEnd::kAccepted},
      // 08h read with CTRL held is CTRL+←: the cursor goes left, to the start.
      {"Ctrl-H moves left; only the BS key deletes", "ab", 2, 60, {CtrlH(), Typed("x")}, "xab", EditEnd::kAccepted},
      {"HOME, ROLL UP and ROLL DOWN are ignored whole, never an ESC", "ab", 1, 60,
       {Editing(kAssignHome), WithShift(kAssignHome), Editing(kAssignRollUp), Editing(kAssignRollDown), Typed("x")},
       "axb", EditEnd::kAccepted},
      {"ESC gives the text as edited", "ab", 2, 60, {Typed("c\x1b")}, "abc", EditEnd::kEscape},
      {"ESC typed after other keys is still the ESC key", "ab", 2, 60, {Typed("c\x1b[H")}, "abc", EditEnd::kEscape},
      {"Ctrl-C ends", "ab", 2, 60, {Typed("\x03")}, "ab", EditEnd::kCtrlC},
      {"up ends", "ab", 2, 60, {Editing(kAssignUp)}, "ab", EditEnd::kUp},
      {"down ends", "ab", 2, 60, {Editing(kAssignDown)}, "ab", EditEnd::kDown},
      {"a default over the limit is kept whole but takes nothing", "abcde", 5, 3, {Typed("x"), Backspace(), Typed("y")},
       "abcd", EditEnd::kAccepted},
      {"shortened below the limit it takes text again", "abcd", 4, 3, {Backspace(), Backspace(), Typed("yz")}, "aby",
       EditEnd::kAccepted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new machine for each case, so that keys left unread by one cannot reach the next.
    Editor e;
    for (const Key& key : c.keys) key(e.machine);
    // The other endings are brought about by the last key of the case itself, so a Return there
    // would stay unread.
    if (c.result == EditEnd::kAccepted) e.machine.TypeKeys("\r");
    // The capacity lies well above the limits in the table, so c.max is what stops the typing
    // here.
    BoundedText<128> text(c.start);
    EXPECT_EQ(LineEdit(e.run, 5, 3, c.max, text, c.cursor), c.result);
    EXPECT_EQ(std::string(text.view()), c.text);
  }
}

TEST(LineEdit, DrawsTheTextWithBlanksToTheLimitAndPutsTheCursorAfterIt) {
  Editor e;
  e.run.console.Write("Prompt> ");
  e.machine.TypeKeys("x");
  e.machine.TypeAssignedKey(kAssignLeft);
  e.machine.TypeKeys("\r");
  BoundedText<64> text("ab");
  // The column and row passed in count from 1, while the screen's positions count from 0. The
  // prompt takes 8 columns, so the text starts at 9 here and at 8 in the check of the cursor
  // below.
  EXPECT_EQ(LineEdit(e.run, 9, 1, 10, text, 2), EditEnd::kAccepted);
  EXPECT_EQ(std::string(text.view()), "abx");
  EXPECT_EQ(e.machine.Screen().RowText(0), "Prompt> abx");
  // The cursor stands on the x after the step back.
  EXPECT_EQ(e.machine.Screen().CursorColumn(), 8 + 2);
  EXPECT_EQ(e.machine.Screen().CursorRow(), 0);
}

TEST(LineEdit, TheBufferCapacityHoldsTheLimit) {
  Editor e;
  e.machine.TypeKeys("abcdefgh\r");
  // A capacity of 5 takes four characters. That is less than the limit of 60 passed below, so the
  // smaller of the two holds and "efgh" is dropped.
  BoundedText<5> text;
  EXPECT_EQ(LineEdit(e.run, 1, 1, 60, text, 0), EditEnd::kAccepted);
  EXPECT_EQ(std::string(text.view()), "abcd");
}

TEST(LineEdit, TheEndOfTheInputEndsTheRun) {
  Editor e;
  // No Return follows, so the edit runs out of keys and must leave by ProgramExit instead of
  // waiting.
  e.machine.TypeKeys("ab");
  BoundedText<64> text;
  EXPECT_THROW(LineEdit(e.run, 1, 1, 60, text, 0), ProgramExit);
  // The buffer is edited in place as the keys come, so it holds the typed text even when the edit
  // is left by an exception.
  EXPECT_EQ(std::string(text.view()), "ab");
}

// Letters count from 0 for A:. Drive 1 is a floppy and the others are hard disks, all showing the
// same tree.
std::vector<DriveMount> Drives(const TempTree& tree, std::initializer_list<int> letters) {
  std::vector<DriveMount> drives;
  for (int letter : letters) drives.push_back({letter, letter == 1 ? DriveKind::kFdd : DriveKind::kSasi, tree.Root()});
  return drives;
}

// The choices form a list: the default text first, then each drive except the default's own. For
// "A:\WORK" with A:, B: and D: that is the default, B:, D:. A third up wraps round to the default
// and a fourth gives B: again, while down stops at the default and does not wrap.
TEST(PromptLine, UpAndDownStepThroughTheOtherDrives) {
  struct Case {
    const char* what;
    std::string defaultText;
    std::vector<EditEnd> steps;  // EditEnd::kUp or EditEnd::kDown, then Return
    std::string text;
  } cases[] = {
      {"the default first", "A:\\WORK", {}, "A:\\WORK"},
      {"up offers the next drive", "A:\\WORK", {EditEnd::kUp}, "B:"},
      {"in drive order", "A:\\WORK", {EditEnd::kUp, EditEnd::kUp}, "D:"},
      {"one beyond the last gives the default", "A:\\WORK", {EditEnd::kUp, EditEnd::kUp, EditEnd::kUp}, "A:\\WORK"},
      {"and starts again", "A:\\WORK", {EditEnd::kUp, EditEnd::kUp, EditEnd::kUp, EditEnd::kUp}, "B:"},
      {"down steps back", "A:\\WORK", {EditEnd::kUp, EditEnd::kUp, EditEnd::kDown}, "B:"},
      {"down stops at the default", "A:\\WORK", {EditEnd::kDown, EditEnd::kDown}, "A:\\WORK"},
      {"the default's own drive is passed by", "b:\\", {EditEnd::kUp, EditEnd::kUp}, "D:"},
      {"an empty default passes none", "", {EditEnd::kUp}, "A:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    // C: is left out on purpose: the step from B: to D: shows that missing drives are skipped. The
    // tree is declared before the editor, so it outlives the machine that mounts it.
    Editor e(Drives(tree, {0, 1, 3}));
    for (EditEnd step : c.steps) e.machine.TypeAssignedKey(step == EditEnd::kUp ? kAssignUp : kAssignDown);
    e.machine.TypeKeys("\r");
    // The old contents must not show up in the result; the prompt starts from the default text.
    BoundedText<128> text("left over");
    EXPECT_EQ(PromptLine(e.run, " Pack to > ", text, c.defaultText), PromptResult::kAccepted);
    EXPECT_EQ(std::string(text.view()), c.text);
    // This also checks the redrawing: when "B:" replaces the longer "A:\WORK", nothing of the old
    // text may remain on the row.
    EXPECT_EQ(e.machine.Screen().RowText(0), " Pack to > " + c.text);
  }
}

TEST(PromptLine, ShowsThePromptInGreenAndCancelsOnEscAndCtrlC) {
  // LineEdit tells these two endings apart, but the prompt reports both as cancelled.
  for (const char* key : {"\x1b", "\x03"}) {
    Editor e;
    e.machine.TypeKeys(std::string("x") + key);
    BoundedText<128> text;
    EXPECT_EQ(PromptLine(e.run, " Command > ", text, "ab"), PromptResult::kCancelled);
    // The x lands behind "ab", so the cursor starts at the end of the default. Cancelling still
    // hands back the edited text, so a caller has to look at the result before using it.
    EXPECT_EQ(std::string(text.view()), "abx");
    EXPECT_EQ(e.machine.Screen().At(1, 0).attribute, AttributeByteOf(kGreen));
    // The prompt is 11 characters long and fills columns 0 to 10, so column 11 is the first one of
    // the text.
    EXPECT_EQ(e.machine.Screen().At(11, 0).attribute, AttributeByteOf(kWhite));
  }
}

// The only drive here is A:, so the first up writes "A:" into the buffer that the default was
// passed from, and the second goes past the last drive back to the default. Getting "C:\DIR" again
// requires PromptLine to keep its own copy of the default before it changes the text.
TEST(PromptLine, TheDefaultMayBeTheBufferItself) {
  Editor e;
  e.machine.TypeAssignedKey(kAssignUp);
  e.machine.TypeAssignedKey(kAssignUp);
  e.machine.TypeKeys("\r");
  BoundedText<128> text("C:\\DIR");
  EXPECT_EQ(PromptLine(e.run, " > ", text, text.view()), PromptResult::kAccepted);
  EXPECT_EQ(std::string(text.view()), "C:\\DIR");
}

}  // namespace
}  // namespace venko::testing
