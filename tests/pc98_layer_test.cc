// The keyboard and screen layer on the script machine: the help screen, the background
// tint, the editing-key assignments around a run, and the line and key primitives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "common/custom_block.h"
#include "finder/installed_block.h"
#include "finder/run_driver.h"
#include "machine/charset.h"
#include "machine/console_colour.h"
#include "machine/key_assignments.h"
#include "pc98/background.h"
#include "pc98/console.h"
#include "pc98/help_screen.h"
#include "pc98/keyboard.h"
#include "script/script_machine.h"
#include "support/temp_tree.h"

namespace venko::testing {
namespace {

std::vector<DriveMount> OneDrive(const TempTree& tree) { return {{0, DriveKind::kSasi, tree.Root()}}; }

// Searching from position 0 lets rfind match only at the very start of an event, so "key " finds
// the seven key settings but not "keys read", and "graph" takes in "graphic plane" as well as
// "graphics on" and "graphics off".
std::vector<std::string> EventsLike(const ScriptMachine& machine, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& event : machine.Events()) {
    if (event.rfind(prefix, 0) == 0) found.push_back(event);
  }
  return found;
}

// The positions in this list matter: page tests use them as line numbers, and each line's place
// also decides its tone. The first and last lines are the same 52 dashes, so a search for that
// text alone cannot tell the top of the help from its end.
const std::vector<std::string> kHelpLines = {
    "----------------------------------------------------",
    "    B  :      圧縮          S+B:      連続圧縮",
    "    C  :      ｺ ﾋﾟｰ         S+C:      連続ｺ ﾋﾟｰ",
    "    D  :      ﾃﾞﾘｰﾄ         S+D:      連続ﾃﾞﾘｰﾄ",
    "    X  :    ｺﾏﾝﾄﾞ実行       S+X:    連続ｺﾏﾝﾄﾞ実行",
    "    P  :     ﾍﾟ-ｼﾞｬｰ        S+P:      パス移動",
    "    E  :      ｴﾃﾞｨﾀ          U :    圧縮ﾌｧｲﾙ展開",
    "    S  :   ﾃﾞｨﾚｸﾄﾘｽｷｯﾌﾟ      N :      次の検索",
    "    A  :  optionK ｷｬﾝｾﾙ      Q :     Venko 終了",
    "   [R] :  ﾌｧｲﾙ一覧(LZH) , ﾍﾟｰｼﾞｬｰ , 拡張子別実行",
    "  S+[R]:  ﾍﾟｰｼﾞｬｰ (LZH) ,  ｴﾃﾞｨﾀ  , 拡張子別実行",
    "----------------------------------------------------",
};

// The screen's rows as UTF-8, rows that scrolled away included.
std::vector<std::string> Rows(const ScriptMachine& machine) { return machine.Utf8Lines(); }

TEST(HelpScreen, WritesTheTwelveLinesInYellowWithFallingTones) {
  TempTree tree;
  ScriptMachine machine(OneDrive(tree), tree.Root(), {});
  Console console(machine);
  console.Write("prompt");
  ShowHelp(machine, false);
  std::vector<std::string> rows = Rows(machine);
  // The text starts on the row below the prompt: eleven rows up from twelve down.
  ASSERT_GE(rows.size(), 13u);
  EXPECT_EQ(rows[0], "prompt");
  for (std::size_t i = 0; i < kHelpLines.size(); ++i) EXPECT_EQ(rows[1 + i], kHelpLines[i]) << i;
  // At takes the column first, then the row, both from 0, so this is the first dash of the help,
  // just under the prompt.
  const Cell& cell = machine.Screen().At(0, 1);
  EXPECT_EQ(cell.attribute, AttributeByteOf(kYellow));
  // The help has to put the colour back, or whatever is written next would come out yellow too.
  EXPECT_EQ(machine.Screen().Attribute(), AttributeByteOf(kWhite));

  // Tones and beeps go into one list because their order is checked too: the beep has to follow
  // the last tone.
  std::vector<std::string> sounds;
  for (const std::string& event : machine.Events()) {
    if (event.rfind("tone", 0) == 0 || event == "beep") sounds.push_back(event);
  }
  EXPECT_EQ(sounds, (std::vector<std::string>{"tone 10000", "tone 8000", "tone 6000", "tone 4000", "tone 3000",
                                              "tone 2000", "tone 1000", "tone 800", "tone 600", "tone 200",
                                              "tone 1000", "beep"}));
}

TEST(HelpScreen, SilentWritesTheSameTextWithOneBeep) {
  TempTree tree;
  ScriptMachine loud(OneDrive(tree), tree.Root(), {});
  ScriptMachine silent(OneDrive(tree), tree.Root(), {});
  ShowHelp(loud, false);
  ShowHelp(silent, true);
  EXPECT_EQ(loud.Lines(), silent.Lines());
  // The whole event list is compared, not just the sounds, so any tone, or any other recorded
  // event, would fail here.
  EXPECT_EQ(silent.Events(), std::vector<std::string>{"beep"});
}

TEST(HelpScreen, AtTheBottomRowTheScreenScrollsSoTheWholeTextShows) {
  TempTree tree;
  ScriptMachine machine(OneDrive(tree), tree.Root(), {});
  Console console(machine);
  console.MoveTo(1, 25);
  console.Write("bottom");
  ShowHelp(machine, true);
  // The last help line stands on the screen with the cursor below it.
  TextScreen& screen = machine.Screen();
  // The rows come from the screen itself. Rows() also returns lines that have scrolled away, so it
  // would pass even if the top of the help were no longer visible.
  std::vector<std::string> onScreen;
  for (int r = 0; r < TextScreen::kRows; ++r) {
    std::string utf8;
    SjisToUtf8(screen.RowText(r), utf8);
    onScreen.push_back(utf8);
  }
  auto first = std::find(onScreen.begin(), onScreen.end(), kHelpLines[0]);
  ASSERT_NE(first, onScreen.end());
  // This bound keeps the loop below inside the vector. It also catches a lost top line: find would
  // then stop at the closing dashes, too far down for twelve rows to fit.
  ASSERT_LE(first - onScreen.begin() + 12, TextScreen::kRows);
  for (std::size_t i = 0; i < kHelpLines.size(); ++i) EXPECT_EQ(*(first + i), kHelpLines[i]);
  EXPECT_EQ(*(first - 1), "bottom");
}

// A view too small for the twelve lines (each wraps onto more lines where it is narrower than
// the help's 52 columns) gets pages that leave a row for the prompt.
TEST(HelpScreen, LinesPerPageFitTheView) {
  // The counts fit this reckoning: all twelve lines if they fit exactly (52x12), otherwise one row
  // is kept for the prompt and the rest is divided by the rows a line takes. So 52x11 gives 10,
  // and 40x10, at two rows a line, gives (10 - 1) / 2 = 4. At 26 columns a line counts as three
  // rows, not two: 24 / 3 = 8. The result is at least 1, even for a 1x1 view.
  struct Case {
    int columns, rows, lines;
  } cases[] = {
      {80, 25, 12}, {52, 12, 12}, {52, 11, 10}, {40, 24, 12}, {40, 10, 4},
      {40, 23, 11}, {26, 25, 8},  {20, 5, 1},   {80, 2, 1},   {1, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HelpLinesPerPage({c.columns, c.rows}), c.lines) << c.columns << "x" << c.rows;
  }
}

// One page: its lines with the tones of the line feeds between them; the beep comes only
// after the help's last line.
TEST(HelpScreen, APageWritesItsLinesAndTheBeepEndsTheLastPage) {
  TempTree tree;
  ScriptMachine machine(OneDrive(tree), tree.Root(), {});
  ShowHelp(machine, false, 4, 4);
  std::vector<std::string> rows = Rows(machine);
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(rows.end() - 4, rows.end()),
            std::vector<std::string>(kHelpLines.begin() + 4, kHelpLines.begin() + 8));
  // Tones belong to the line's place in the whole help, not on the page: these are the fifth to
  // seventh of the full run. Four lines have three gaps, so no tone follows the page's last line.
  EXPECT_EQ(EventsLike(machine, "tone"), (std::vector<std::string>{"tone 3000", "tone 2000", "tone 1000"}));
  EXPECT_TRUE(EventsLike(machine, "beep").empty());
  ShowHelp(machine, false, 8, 4);
  // Events pile up over both calls, so the single beep must come from this second page.
  EXPECT_EQ(EventsLike(machine, "beep"), std::vector<std::string>{"beep"});
}

TEST(Background, FadesInAndOutInTheirExactSteps) {
  TempTree tree;
  ScriptMachine machine(OneDrive(tree), tree.Root(), {});
  BackgroundFadeIn(machine, false);
  long afterIn = machine.VsyncCount();
  BackgroundOn(machine, false);
  BackgroundFadeOut(machine, false);
  // The fade in takes eight steps from 1,0,1 to 8,7,8. BackgroundOn sets the full tint before it
  // turns the graphics on, and the fade out takes seven grey steps down to 0,0,0 before it turns
  // them off.
  EXPECT_EQ(machine.Events(),
            (std::vector<std::string>{"graphic plane", "graphics on", "background 1,0,1", "background 2,1,2",
                                      "background 3,2,3", "background 4,3,4", "background 5,4,5",
                                      "background 6,5,6", "background 7,6,7", "background 8,7,8",
                                      "graphic plane", "background 8,7,8", "graphics on", "background 6,6,6",
                                      "background 5,5,5", "background 4,4,4", "background 3,3,3",
                                      "background 2,2,2", "background 1,1,1", "background 0,0,0",
                                      "graphics off"}));
  EXPECT_EQ(afterIn, 16);
  // The count runs on over the three calls: 8 steps of 2 make 16, switching on adds 2, and 7 steps
  // of 2 add 14.
  EXPECT_EQ(machine.VsyncCount(), 16 + 2 + 14);
}

TEST(Background, NoGraphicsTouchesNothing) {
  TempTree tree;
  ScriptMachine machine(OneDrive(tree), tree.Root(), {});
  BackgroundFadeIn(machine, true);
  BackgroundOn(machine, true);
  BackgroundFadeOut(machine, true);
  EXPECT_TRUE(machine.Events().empty());
  // The wait count is checked as well, so a fade that skips its drawing but still waits would
  // fail.
  EXPECT_EQ(machine.VsyncCount(), 0);
}

int RunWith(ScriptMachine& machine, const CustomBlock& block) { return RunFinder(machine, block); }

TEST(Background, ARunFadesInAndOutUnlessOptionGOrTheBlockSaysNo) {
  TempTree tree;
  tree.File("A.TXT", 1);
  {
    ScriptMachine machine(OneDrive(tree), tree.Root(), {"*.TXT"});
    EXPECT_EQ(RunWith(machine, InstalledBlock()), 0);
    // Eight steps in and seven out; a further BackgroundOn during the run would add a sixteenth
    // event.
    EXPECT_EQ(EventsLike(machine, "background").size(), 8u + 7u);
    EXPECT_EQ(EventsLike(machine, "background").back(), "background 0,0,0");
  }
  {
    ScriptMachine machine(OneDrive(tree), tree.Root(), {"-G", "*.TXT"});
    EXPECT_EQ(RunWith(machine, InstalledBlock()), 0);
    EXPECT_TRUE(EventsLike(machine, "background").empty());
    EXPECT_TRUE(EventsLike(machine, "graph").empty());
  }
  {
    CustomBlock block = InstalledBlock();
    std::uint16_t flags = BlockFlags(block) | 0x0004;  // no graphics
    // The flag word is stored low byte first. The copy is changed rather than the installed block,
    // so the other tests keep their defaults.
    block.flags[0] = static_cast<std::uint8_t>(flags & 0xFF);
    block.flags[1] = static_cast<std::uint8_t>(flags >> 8);
    ScriptMachine machine(OneDrive(tree), tree.Root(), {"*.TXT"});
    EXPECT_EQ(RunWith(machine, block), 0);
    EXPECT_TRUE(EventsLike(machine, "background").empty());
  }
}

// The editing keys as the menu reads them, then as the user had them.
TEST(KeyAssignments, EditingKeysSendSingleCodesUntilRestored) {
  TempTree tree;
  ScriptMachine machine(OneDrive(tree), tree.Root(), {});
  std::uint8_t before[kKeyAssignmentTableSize];
  // The bytes are copied because the same table is changed below; a kept pointer could end up
  // comparing the table with itself.
  std::memcpy(before, machine.KeyAssignments(), sizeof before);

  KeyAssignmentArea area;
  // Saving has to come before SetEditingKeys, or the restore would give back the editing codes
  // instead of the user's keys.
  SaveKeyAssignments(machine, area);
  SetEditingKeys(machine);
  const struct {
    int key;
    int code;
  } kExpected[] = {{kAssignInsert, 0x16}, {kAssignDelete, 0x07}, {kAssignUp, 0x0B}, {kAssignLeft, 0x08},
                   {kAssignRight, 0x0C},  {kAssignDown, 0x0A},   {kAssignHelp, 0x0F}};
  for (const auto& expected : kExpected) {
    machine.TypeAssignedKey(expected.key);
    EXPECT_EQ(machine.ReadKey(), expected.code) << std::hex << expected.key;
    EXPECT_FALSE(machine.KeyWaiting()) << "a single code, nothing after it";
  }
  RestoreKeyAssignments(machine, area);
  EXPECT_EQ(std::memcmp(before, machine.KeyAssignments(), sizeof before), 0);
  machine.TypeAssignedKey(kAssignUp);
  // The starting table sends two codes for this key, ESC and then a letter counted from 'a' at
  // kAssignRollUp, so reading both shows that the restored table is in use again.
  EXPECT_EQ(machine.ReadKey(), 0x1B);
  EXPECT_EQ(machine.ReadKey(), 'a' + kAssignUp - kAssignRollUp);
}

TEST(KeyAssignments, ARunWithFileManagementGivesTheKeysBackOnEveryExit) {
  TempTree tree;
  tree.File("A.TXT", 1);
  for (std::vector<std::string> words : {std::vector<std::string>{"-K", "*.TXT"},   // Q at the menu
                                         std::vector<std::string>{"-K", "-F", "*.TXT"},  // a refusal
                                         std::vector<std::string>{"*.TXT"}}) {
    ScriptMachine machine(OneDrive(tree), tree.Root(), words);
    std::uint8_t before[kKeyAssignmentTableSize];
    std::memcpy(before, machine.KeyAssignments(), sizeof before);
    machine.TypeKeys("q");
    RunFinder(machine, InstalledBlock());
    EXPECT_EQ(std::memcmp(before, machine.KeyAssignments(), sizeof before), 0) << words[0];
    // Only the first word is looked at, so a new case with file management must put "-K" first.
    bool management = words[0] == "-K";
    EXPECT_EQ(EventsLike(machine, "keys read").size(), management ? 1u : 0u) << words[0];
    EXPECT_EQ(EventsLike(machine, "key ").size(), management ? 7u : 0u) << words[0];
    EXPECT_EQ(EventsLike(machine, "keys restored").size(), management ? 1u : 0u) << words[0];
  }
}

TEST(Keyboard, AnyKeyDownLeavesTheModifierRowOut) {
  TempTree tree;
  ScriptMachine machine(OneDrive(tree), tree.Root(), {});
  const int modifiers[] = {kKeyShift, 0x71, 0x72, 0x73, kKeyCtrl};
  for (int modifier : modifiers) {
    machine.HoldKey(modifier);
    // Keys lie eight to a row, so 14 rows end at code 0x6F, while 0x71 / 8 puts that modifier in
    // row 14. Only the full 16 rows reach it.
    EXPECT_FALSE(AnyKeyDown(machine, 14)) << modifier;
    EXPECT_TRUE(AnyKeyDown(machine, 16)) << modifier;
    machine.ReleaseKey(modifier);
  }
  for (int key : {kKeyEsc, kKeyQ, kKeyD, kKeyStop, 0x3F}) {
    machine.HoldKey(key);
    EXPECT_TRUE(AnyKeyDown(machine, 14)) << key;
    machine.ReleaseKey(key);
  }
}

TEST(Keyboard, ATypedKeyIsHeldWhileItWaitsAndAfterItIsRead) {
  TempTree tree;
  ScriptMachine machine(OneDrive(tree), tree.Root(), {});
  machine.TypeKeys("dY");
  EXPECT_TRUE(KeyDown(machine, kKeyD));
  EXPECT_EQ(machine.ReadKey(), 'd');
  // The 'Y' already waits here, but the key last read still counts as the one held; SHIFT goes
  // down only once 'Y' is read.
  EXPECT_TRUE(KeyDown(machine, kKeyD)) << "the key just read";
  EXPECT_FALSE(KeyDown(machine, kKeyShift));
  EXPECT_EQ(machine.ReadKey(), 'Y');
  EXPECT_FALSE(KeyDown(machine, kKeyD));
  EXPECT_TRUE(KeyDown(machine, kKeyShift)) << "an upper-case letter is typed with SHIFT";
  // Reading from the empty queue gives -1 and also lets go of the last key, so even the modifier
  // rows are clear afterwards.
  EXPECT_EQ(machine.ReadKey(), -1);
  EXPECT_FALSE(AnyKeyDown(machine, 16));
}

TEST(Console, ClearLineBlanksTheRowAndLeavesTheCursorAtItsStart) {
  TempTree tree;
  ScriptMachine machine(OneDrive(tree), tree.Root(), {});
  Console console(machine);
  console.Write("above\r\n  ---  waiting  --- ");
  console.ClearLine();
  EXPECT_EQ(console.Row(), 2);
  EXPECT_EQ(console.Column(), 1);
  // The console counts rows from 1 and the screen from 0, so this is the console's row 2.
  EXPECT_EQ(machine.Screen().RowText(1), "");
  console.Write("x");
  console.ClearLineUp();
  EXPECT_EQ(console.Row(), 1);
  EXPECT_EQ(console.Column(), 1);
  // ClearLineUp moves to the row above but leaves the text there alone.
  EXPECT_EQ(machine.Screen().RowText(0), "above");
}

}  // namespace
}  // namespace venko::testing
