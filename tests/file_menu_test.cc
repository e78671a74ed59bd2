// The per-file menu in whole runs on the script machine: every key of the table with and
// without SHIFT, the D-key rule, the idle wait and its screen saver, the action frame, the
// continuous modes with their automatic keys, and the results the walk goes on with.
#include "finder/file_menu.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "finder/run_driver.h"
#include "machine/charset.h"
#include "machine/console_colour.h"
#include "machine/key_assignments.h"
#include "pc98/console.h"
#include "pc98/keyboard.h"
#include "script/script_machine.h"
#include "support/block_records.h"
#include "support/temp_tree.h"

namespace venko::testing {
namespace {

using Words = std::vector<std::string>;

constexpr char kPrompt[] = "(C)opy,(D)el,e(X)ec,Editor,Type,Unpack,S+Path,Quit ?";

bool Contains(const Words& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

int Count(const Words& lines, const std::string& text) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                        [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// The found-file lines (paths) in order.
Words Found(const Words& lines) {
  Words paths;
  for (const std::string& line : lines) {
    if (line.size() > 3 && line[1] == ':' && line[2] == '\\') paths.push_back(line.substr(0, line.find(' ')));
  }
  return paths;
}

// A fixture tree as drive A (current directory the root), a block with records, the run.
class MenuTest : public ::testing::Test {
 protected:
  MenuTest() : block(MakeDefaultBlock()) {}

  ScriptMachine& Machine(const Words& arguments) {
    machine = std::make_unique<ScriptMachine>(std::vector<DriveMount>{{0, DriveKind::kSasi, tree.Root()}}, tree.Root(),
                                              arguments);
    RecordChildren();
    return *machine;
  }
  // Every child program is recorded with its words and the directory it runs in.
  void RecordChildren() {
    machine->SetChildProgram([this](ScriptMachine& m, const Words& words) {
      std::string line;
      for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
      char dir[64] = "";
      int drive = m.Dos().CurrentDrive();
      m.Dos().GetCurrentDirectory(drive, dir);
      children.push_back({line, std::string(1, static_cast<char>('A' + drive)) + ":\\" + dir});
      if (childAction) childAction(m, words);
      return 0;
    });
  }
  // A run that waits for a key the script lacks fails with the screen it stands at.
  int Run() {
    try {
      return RunFinder(*machine, block);
    } catch (const std::runtime_error& error) {
      std::string screen;
      for (const std::string& line : Lines()) screen += line + "\n";
      ADD_FAILURE() << error.what() << "\n" << screen;
      return -2;
    }
  }
  Words Lines() { return machine->Utf8Lines(); }
  const Words& Events() { return machine->Events(); }
  Words Commands() {
    Words commands;
    for (const auto& child : children) commands.push_back(child.line);
    return commands;
  }
  int EventIndex(const std::string& prefix, int from = 0) {
    const Words& events = Events();
    for (int i = from; i < static_cast<int>(events.size()); ++i) {
      if (events[i].rfind(prefix, 0) == 0) return i;
    }
    return -1;
  }
  // Types once the menu's prompt stands on the screen and no key waits (a Q typed earlier
  // would be seen held by the walk's own poll).
  void TypeAtPrompt(std::function<void(ScriptMachine&)> typing) {
    machine->OnKeyPoll([typing, done = false](ScriptMachine& s, int) mutable {
      if (done || s.KeyWaiting()) return;
      if (s.Screen().RowText(s.Screen().CursorRow()).rfind("(C)opy", 0) == 0) {
        done = true;
        typing(s);
      }
    });
  }
  bool Exists(const std::string& relative) { return access(tree.Path(relative).c_str(), F_OK) == 0; }

  struct Child {
    std::string line;
    std::string directory;
  };
  TempTree tree;
  CustomBlock block;
  std::unique_ptr<ScriptMachine> machine;
  std::vector<Child> children;
  std::function<void(ScriptMachine&, const Words&)> childAction;
};

TEST_F(MenuTest, PromptUnderEveryFileAndNGoesOn) {
  tree.File("A.TXT", 10);
  tree.File("B.TXT", 20);
  Machine({"-K", "*.TXT"}).TypeKeys("n ");
  EXPECT_EQ(Run(), 0);
  Words lines = Lines();
  EXPECT_EQ(Found(lines), (Words{"A:\\A.TXT", "A:\\B.TXT"}));
  EXPECT_FALSE(Contains(lines, kPrompt));  // cleared after each key
  EXPECT_TRUE(Contains(lines, "Ｍａｔｃｈｉｎｇ") || Contains(lines, "2"));
  // The cursor is on while the menu waits and off after it.
  EXPECT_GE(std::count(Events().begin(), Events().end(), "cursor on"), 2);
}

TEST_F(MenuTest, KeysThatEndTheRun) {
  tree.File("A.TXT");
  tree.File("B.TXT");
  struct Case {
    std::vector<std::pair<char, bool>> keys;  // byte, SHIFT held
  } cases[] = {
      {{{'q', false}}}, {{{'Q', false}}}, {{{0x03, false}}}, {{{'^', false}}},
      {{{0x1B, false}, {'n', false}, {0x1B, true}}},  // ESC alone is ignored; SHIFT+ESC ends
  };
  for (const Case& c : cases) {
    MenuTest::children.clear();
    Machine({"-K", "*.TXT"});
    TypeAtPrompt([&](ScriptMachine& s) {
      for (auto [byte, shift] : c.keys) {
        if (shift) s.TypeKey(byte, {kKeyShift});
        else s.TypeKey(byte, {});
      }
    });
    EXPECT_EQ(Run(), 1) << int(c.keys[0].first);
    Words found = Found(Lines());
    EXPECT_EQ(found.size(), c.keys.size() == 1 ? 1u : 2u) << int(c.keys[0].first);
    EXPECT_TRUE(Contains(Lines(), "終了します")) << int(c.keys[0].first);
  }
}

TEST_F(MenuTest, SkipDirectoryKeepsSubdirectories) {
  tree.File("A.TXT");
  tree.File("B.TXT");
  tree.File("SUB/C.TXT");
  tree.File("SUB/D.TXT");
  struct Case {
    char byte;
    bool shift;
    int assigned;  // an editing key instead of the byte
  } cases[] = {{'n', true, 0}, {' ', true, 0}, {0, true, kAssignDown}, {'s', false, 0}};
  for (const Case& c : cases) {
    ScriptMachine& m = Machine({"-K", "*.TXT"});
    if (c.assigned) {
      m.TypeAssignedKey(c.assigned, {kKeyShift});
    } else {
      m.TypeKey(c.byte, c.shift ? std::initializer_list<int>{kKeyShift} : std::initializer_list<int>{});
    }
    m.TypeKeys("nn");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Found(Lines()), (Words{"A:\\A.TXT", "A:\\SUB\\C.TXT", "A:\\SUB\\D.TXT"})) << c.byte;
  }
  // Without SHIFT, N, space and down go to the next file only.
  ScriptMachine& m = Machine({"-K", "*.TXT"});
  m.TypeKeys("n");
  m.TypeAssignedKey(kAssignDown);
  m.TypeKeys("  ");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Found(Lines()).size(), 4u);
}

TEST_F(MenuTest, AEndsFileManagementForTheRun) {
  tree.File("A.TXT");
  tree.File("B.TXT");
  tree.File("C.TXT");
  Machine({"-K", "*.TXT"}).TypeKeys("a");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Found(Lines()).size(), 3u);  // no menu waits for the files after A
}

TEST_F(MenuTest, UnknownKeysAreIgnored) {
  tree.File("A.TXT");
  ScriptMachine& m = Machine({"-K", "*.TXT"});
  m.TypeKeys("gzwo1");
  m.TypeAssignedKey(kAssignRight);
  m.TypeAssignedKey(kAssignInsert);
  m.TypeAssignedKey(kAssignDelete);
  m.TypeKeys("n");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(children.empty());
}

TEST_F(MenuTest, DCountsOnlyWhileTheDKeyIsDown) {
  tree.File("A.TXT", 5);
  ScriptMachine& m = Machine({"-K", "*.TXT"});
  // The D arrives, but the key is let go before the menu looks: no delete question.
  m.OnKeyPoll([](ScriptMachine& s, int) {
    if (!s.KeyWaiting()) s.ReleaseKey(kKeyD);
  });
  m.TypeKeys("d");
  m.AtVsync(5000, [](ScriptMachine& s) { s.TypeKeys("yn"); });
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Exists("A.TXT"));
  EXPECT_FALSE(Contains(Lines(), "Delete"));
}

TEST_F(MenuTest, DeleteAndItsEchoTakeTheSizeOffTheTotal) {
  tree.File("A.TXT", 1000);
  tree.File("B.TXT", 30);
  Machine({"-K", "*.TXT"}).TypeKeys("dnn");  // D then N at the question: the prompt comes back
  machine->TypeKeys("dy");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Exists("A.TXT"));
  EXPECT_FALSE(Exists("B.TXT"));
  Words lines = Lines();
  EXPECT_TRUE(Contains(lines, " >del A:\\B.TXT"));
  EXPECT_TRUE(Contains(lines, "1,000") || Contains(lines, "1000")) << "the total keeps A only";
  EXPECT_FALSE(Contains(lines, "1030"));
  EXPECT_FALSE(Contains(lines, "1,030"));
}

TEST_F(MenuTest, ContinuousDeleteActsOnEveryFollowingFile) {
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}) tree.File(name);
  ScriptMachine& m = Machine({"-K", "*.TXT"});
  m.TypeKey('n', {});
  m.TypeKey('d', {kKeyShift});
  m.TypeKeys("y");  // the first delete is asked
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Exists("A.TXT"));
  for (const char* name : {"B.TXT", "C.TXT", "D.TXT"}) EXPECT_FALSE(Exists(name)) << name;
  EXPECT_EQ(Count(Lines(), " >del "), 3);
  EXPECT_NE(EventIndex("beep"), -1);
}

TEST_F(MenuTest, ToolsRunInTheFrame) {
  tree.File("SUB/A.TXT");
  Machine({"-K", "*.TXT"});
  ScriptMachine& m = *machine;
  m.SetEnv("EDITOR", "vim");
  m.TypeKeys("etpf\\n");
  std::uint8_t before[kKeyAssignmentTableSize];
  std::memcpy(before, m.KeyAssignments(), sizeof before);
  Words screenBefore;
  childAction = [&](ScriptMachine& s, const Words&) {
    // The child draws on the saved screen.
    s.Screen().WriteConsole("child output\r\n");
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Commands(), (Words{"a:command.com /c vim A.TXT", "a:command.com /c miel A.TXT", "a:command.com /c miel A.TXT",
                               "a:command.com /c fd", "a:command.com"}));
  for (const auto& child : children) EXPECT_EQ(child.directory, "A:\\SUB") << child.line;
  EXPECT_FALSE(Contains(Lines(), "child output"));  // each restore put the screen back
  EXPECT_EQ(Count(Lines(), "何かキーを押して下さい"), 0);
  // The directory the run began in, and the user's keys at the end.
  char dir[64] = "x";
  m.Dos().GetCurrentDirectory(0, dir);
  EXPECT_STREQ(dir, "");
  EXPECT_EQ(std::memcmp(before, m.KeyAssignments(), sizeof before), 0);
  // Screen saved and restored around every action; the shell had the user's keys.
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "screen saved"), 5);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "screen restored"), 5);
  int shell = EventIndex("run a:command.com", EventIndex("run a:command.com /c fd") + 1);
  ASSERT_GT(shell, 0);
  EXPECT_EQ(Events()[shell - 1], "keys restored");
  EXPECT_EQ(Events()[shell + 1].rfind("key 17h=16h", 0), 0u) << "the editing keys come back after it";
}

TEST_F(MenuTest, ShiftPEndsTheRunInTheFilesDirectory) {
  tree.File("SUB/DEEP/A.TXT");
  tree.File("B.TXT");
  ScriptMachine& m = Machine({"-K", "*.TXT"});
  m.TypeKey('n', {});
  m.TypeKey('P', {});
  EXPECT_EQ(Run(), 1);
  char dir[64] = "";
  m.Dos().GetCurrentDirectory(0, dir);
  EXPECT_STREQ(dir, "SUB\\DEEP");
  EXPECT_TRUE(children.empty());
}

TEST_F(MenuTest, DrivePromptChoosesAPresentDrive) {
  tree.Folder("a");
  tree.Folder("c");
  tree.File("a/A.TXT");
  machine = std::make_unique<ScriptMachine>(
      std::vector<DriveMount>{{0, DriveKind::kSasi, tree.Path("a")}, {2, DriveKind::kSasi, tree.Path("c")}},
      tree.Path("a"), Words{"-K", "*.TXT"});
  ScriptMachine& m = *machine;
  m.TypeKeys("l");
  m.TypeKey(0x1B, {});  // ESC: back to the menu
  m.TypeKeys("lbx9z2c");  // B absent, X past P, 9 = I absent: beeps; 2 is not a letter drive... B again
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(m.Dos().CurrentDrive(), 2);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "beep"), 5);
  EXPECT_TRUE(Contains(Lines(), "終了します"));
}

TEST_F(MenuTest, HelpScreenSavedAndSilentWithShift) {
  tree.File("A.TXT");
  ScriptMachine& m = Machine({"-K", "*.TXT"});
  m.TypeAssignedKey(kAssignHelp);
  m.TypeKeys(" ");
  m.TypeAssignedKey(kAssignHelp, {kKeyShift});
  m.TypeKeys(" n");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "tone 10000"), 1);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "screen saved"), 2);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "screen restored"), 2);
  EXPECT_FALSE(Contains(Lines(), "ﾃﾞｨﾚｸﾄﾘｽｷｯﾌﾟ"));
}

// On a terminal of 40 x 10 the help comes in pages that each show whole: the rows seen at
// every key wait (from the cursor's up, as many as the terminal's lines hold where the rows
// wrap at 40 columns) hold a page, and the pages together hold every line, in order.
TEST_F(MenuTest, HelpOnASmallTerminalComesInPagesThatShowWhole) {
  tree.File("A.TXT");
  ScriptMachine& m = Machine({"-K", "*.TXT"});
  m.SetVisibleSize(40, 10);
  m.TypeAssignedKey(kAssignHelp);
  m.TypeKeys("   n");
  // The help's rows are the yellow ones (the menu's prompt and the help's own are yellow too,
  // and told apart).
  std::vector<Words> seen;
  int prompts = 0;
  m.OnKeyRead([&](ScriptMachine& sm) {
    const TextScreen& screen = sm.Screen();
    Words help;
    int lines = 0;
    for (int r = screen.CursorRow(); r >= 0; --r) {
      const std::string text = screen.RowText(r);
      lines += text.empty() ? 1 : (static_cast<int>(text.size()) + 38) / 39;
      if (lines > 10) break;
      if (text.empty() || screen.At(static_cast<int>(text.find_first_not_of(' ')), r).attribute != AttributeByteOf(kYellow)) continue;
      std::string utf8;
      SjisToUtf8(text, utf8);
      if (utf8 == "-- more --") {
        ++prompts;
      } else if (utf8.rfind(kPrompt, 0) != 0) {
        help.insert(help.begin(), utf8);
      }
    }
    if (!help.empty()) seen.push_back(help);
  });
  EXPECT_EQ(Run(), 0);
  // A page may show the last line of the one before above it.
  Words helpSeen;
  for (const Words& page : seen) {
    for (const std::string& line : page) {
      if (std::find(helpSeen.begin(), helpSeen.end(), line) == helpSeen.end() || line == std::string(52, '-')) {
        helpSeen.push_back(line);
      }
    }
  }
  const int pages = static_cast<int>(seen.size());
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(prompts, 2);
  ASSERT_EQ(helpSeen.size(), 12u);
  EXPECT_EQ(helpSeen.front(), std::string(52, '-'));
  EXPECT_EQ(helpSeen.back(), std::string(52, '-'));
  EXPECT_TRUE(Contains(helpSeen, "ﾃﾞｨﾚｸﾄﾘｽｷｯﾌﾟ"));
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "screen restored"), 1);
  EXPECT_FALSE(Contains(Lines(), "ﾃﾞｨﾚｸﾄﾘｽｷｯﾌﾟ"));  // the screen is back as it was
  EXPECT_FALSE(Contains(Lines(), "-- more --"));
}

TEST_F(MenuTest, ReturnRunsTheRegisteredCommandOrWaitsForAKey) {
  tree.File("DIR/X.LZH");
  tree.File("DIR/Y.DOC");
  BlockRecords(block)
      .Command(0x00, 0x04, "*.LZH", "lha l $a")
      .Command(0x08, 0x08, "*.LZH", "lha x $f $n#k")
      .Command(0x00, 0x04, "*.DOC", "$p $f");
  ScriptMachine& m = Machine({"-K", "*.*"});
  m.TypeKeys("\r");
  m.TypeKey('\r', {kKeyShift});
  m.TypeKeys("n");
  m.TypeKeys("\r");
  m.TypeKey('\r', {kKeyShift});  // no SHIFT+Return command for a DOC: beep and the key wait
  m.TypeKeys(" n");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Commands(), (Words{"a:command.com /C lha l A:\\DIR\\X.LZH", "a:command.com /C lha x X.LZH",
                               "a:command.com /C miel Y.DOC"}));
  EXPECT_EQ(Count(Lines(), "何かキーを押して下さい"), 0);  // on the saved screen only
  EXPECT_NE(std::count(Events().begin(), Events().end(), "beep"), 0);
  // Each registered command had the user's keys.
  int run = EventIndex("run a:command.com /C lha l");
  EXPECT_EQ(Events()[run - 1], "keys restored");
}

// A found file whose name begins with "-" reaches a program as «.\-NAME», never as an
// option: for the editor, in a template's $f and at the command prompt.
TEST_F(MenuTest, NameBeginningWithADashIsNoOption) {
  tree.File("-X.C");
  BlockRecords(block).Command(0, 0x04, "*.C", "cc $f");
  ScriptMachine& m = Machine({"-K", "*.C"});
  m.SetEnv("EDITOR", "vim");
  m.TypeKeys("e\rxrm \r n");  // the typed command waits for a key
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Commands(), (Words{"a:command.com /c vim .\\-X.C", "a:command.com /C cc .\\-X.C",
                               "a:command.com /C rm .\\-X.C"}));
}

// EDITOR and COMSPEC are kept whole, however long; a value longer than any Linux path is not
// used, and standard error says so.
TEST_F(MenuTest, ProgramNamesOfTheEnvironmentAreKeptWhole) {
  tree.File("A.TXT");
  const std::string editor = "/opt/x/bin/verylongdirectoryname/myeditor";
  const std::string comspec = "/opt/some/very/long/folder/of/the/user/command.com";
  {
    ScriptMachine& m = Machine({"-K", "*.TXT"});
    m.SetEnv("EDITOR", editor);
    m.SetEnv("COMSPEC", comspec);
    m.TypeKeys("en");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Commands(), (Words{comspec + " /c " + editor + " A.TXT"}));
    EXPECT_TRUE(Contains(Lines(), "( Editor>" + editor.substr(0, 23) + ", Pager>miel,")) << Lines()[3];
  }
  children.clear();
  ScriptMachine& m = Machine({"-K", "*.TXT"});
  m.SetEnv("EDITOR", "/" + std::string(4095, 'x'));
  m.TypeKeys("en");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Commands(), (Words{"a:command.com /c vz A.TXT"}));
  EXPECT_EQ(m.ErrorLines(), (Words{"venko: EDITOR is longer than 4095 bytes and is not used"}));
}

// A program that cannot start: its line names it, and the frame waits for a key.
TEST_F(MenuTest, ProgramThatCannotStartIsNamedAndWaitsForAKey) {
  tree.File("A.TXT");
  ScriptMachine& m = Machine({"-K", "*.TXT"});
  childAction = [&](ScriptMachine& s, const Words&) { s.FailStart("vz", "command not found"); };
  std::string shown;
  m.TypeKeys("e");
  m.OnKeyRead([&](ScriptMachine& s) {
    if (!shown.empty()) return;
    for (const std::string& line : s.Utf8Lines()) {
      if (line.find("vz:") != std::string::npos) shown = line;
    }
  });
  m.TypeKeys("qn");  // q is the key the wait takes
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(shown, " vz: command not found (EDITOR names another)");
  EXPECT_EQ(m.ErrorLines(), (Words{"venko: vz: command not found (EDITOR names another)"}));
}

TEST_F(MenuTest, KeyWaitAfterACommandThatAsksForIt) {
  tree.File("A.C");
  BlockRecords(block).Command(0x04, 0x04, "*.C", "cc $f").Command(0x08, 0x08, "*.C", "cc -O $f #k");
  ScriptMachine& m = Machine({"-K", "*.C"});
  m.TypeKeys("\r");
  m.TypeKeys("q");  // taken by the wait "何かキーを押して下さい.", not by the menu
  m.TypeKey('\r', {kKeyShift});  // #k: no wait
  m.TypeKeys("n");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Commands(), (Words{"a:command.com /C cc A.C", "a:command.com /C cc -O A.C"}));
  // The wait's beep comes after the first command only.
  int first = EventIndex("run a:command.com /C cc A.C");
  int second = EventIndex("run a:command.com /C cc -O");
  EXPECT_NE(std::find(Events().begin() + first, Events().begin() + second, "beep"), Events().begin() + second);
  EXPECT_EQ(std::find(Events().begin() + second, Events().end(), "beep"), Events().end());
}

TEST_F(MenuTest, CommandPromptTypedAndSteppedThroughCommands) {
  tree.File("README.DOC");
  tree.File("TOOL.EXE");
  BlockRecords(block).Command(0x00, 0x01, "*.DOC", "view $f #k").Command(0x00, 0x01, "*.*", "wc $a");
  ScriptMachine& m = Machine({"-K", "*.*"});
  // README.DOC: typed in front of the name.
  m.TypeKeys("xvz\r");
  m.TypeKeys("z");  // the key wait after a typed command
  m.TypeKeys("x");
  // Up once: the first registered command; up twice: the second; up again: the name.
  m.TypeAssignedKey(kAssignUp);
  m.TypeAssignedKey(kAssignUp);
  m.TypeAssignedKey(kAssignUp);
  m.TypeAssignedKey(kAssignDown);  // stays at the name
  m.TypeAssignedKey(kAssignUp);
  m.TypeKeys("\r");
  m.TypeKeys("x");
  m.TypeKey(0x1B, {});  // cancelled: nothing runs
  m.TypeKeys("n");
  // TOOL.EXE: the cursor after the name.
  m.TypeKeys("x-h\r");
  m.TypeKeys("zn");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Commands(), (Words{"a:command.com /C vzREADME.DOC", "a:command.com /C view README.DOC",
                               "a:command.com /C TOOL.EXE -h"}));
}

TEST_F(MenuTest, CommandPromptColours) {
  tree.File("README.DOC");
  tree.File("TOOL.EXE");
  ScriptMachine& m = Machine({"-K", "*.*"});
  std::vector<std::pair<std::uint8_t, int>> seen;  // attribute of " Venko > ", cursor column
  m.OnKeyPoll([&](ScriptMachine& s, int) {
    TextScreen& screen = s.Screen();
    int row = screen.CursorRow();
    if (screen.RowText(row).find(" Venko > ") == 0 && (seen.empty() || seen.back().second != screen.CursorColumn())) {
      seen.push_back({screen.At(1, row).attribute, screen.CursorColumn()});
    }
  });
  m.TypeKeys("x");
  m.TypeAssignedKey(kAssignLeft);
  m.TypeKey(0x1B, {});
  m.TypeKeys("nx");
  m.TypeAssignedKey(kAssignLeft);
  m.TypeKey(0x1B, {});
  m.TypeKeys("n");
  EXPECT_EQ(Run(), 0);
  ASSERT_GE(seen.size(), 2u);
  // Red with the cursor on the first letter of the name; green after the blank (where the
  // second prompt starts, before its ← moves the cursor).
  EXPECT_EQ(seen[0].second, 9);
  EXPECT_EQ(seen[1].second, 9 + 9);
  EXPECT_NE(seen[0].first, seen[1].first);
}

TEST_F(MenuTest, ExternalCommandRunsOnEveryFollowingFileUntilShift) {
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}) tree.File(name);
  ScriptMachine& m = Machine({"-K", "*.TXT"});
  m.TypeKeys("|");
  m.TypeKeys("\r");           // an empty command is asked again
  m.TypeKeys("echo $f #k\r");  // #k: no key wait after each
  int echoes = 0;
  childAction = [&](ScriptMachine& s, const Words& words) {
    // The command is echoed on the saved screen before it runs.
    if (Contains(s.Utf8Lines(), " Venko > echo " + words.back())) ++echoes;
    if (words.back() != "C.TXT") return;
    s.HoldKey(kKeyShift);  // held as the third ends, let go soon after
    s.AtVsync(s.VsyncCount() + 1, [](ScriptMachine& t) { t.ReleaseKey(kKeyShift); });
  };
  m.TypeKeys("nn");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Commands(), (Words{"a:command.com /C echo A.TXT", "a:command.com /C echo B.TXT", "a:command.com /C echo C.TXT"}));
  EXPECT_EQ(Found(Lines()).size(), 4u);
  EXPECT_EQ(echoes, 3);
}

TEST_F(MenuTest, ShiftXRunsTheContinuousCommandAndMovesOn) {
  for (const char* name : {"A.C", "B.C", "C.C"}) tree.File(name);
  BlockRecords(block).Command(0x00, 0x02, "*.C", "cc $f");
  ScriptMachine& m = Machine({"-K", "*.C"});
  m.TypeKey('X', {});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Commands(), (Words{"a:command.com /C cc A.C", "a:command.com /C cc B.C", "a:command.com /C cc C.C"}));
}

// The SHIFT of a typed upper-case key is that key's: once the menu has read it, it ends no
// continuous mode, neither as the action finishes nor at the walk's pause. A SHIFT really
// held as the action finishes still ends the mode.
TEST_F(MenuTest, TheShiftOfATypedKeyEndsNoContinuousMode) {
  struct Case {
    const char* name;
    std::function<void(ScriptMachine&)> type;
    Words commands;
    Words deleted;
  };
  const Case cases[] = {
      {"SHIFT+D then Y", [](ScriptMachine& m) { m.TypeKeys("DY"); }, {}, {"A.TXT", "B.TXT", "C.TXT"}},
      {"SHIFT+X", [](ScriptMachine& m) { m.TypeKeys("X"); },
       {"a:command.com /C cc A.TXT", "a:command.com /C cc B.TXT", "a:command.com /C cc C.TXT"}, {}},
      {"SHIFT+B", [](ScriptMachine& m) { m.TypeKeys("B\r"); },
       {"a:command.com /C lha a A:\\$VENKO$ A.TXT", "a:command.com /C lha a A:\\$VENKO$ B.TXT",
        "a:command.com /C lha a A:\\$VENKO$ C.TXT"}, {}},
      {"vertical bar", [](ScriptMachine& m) { m.TypeKeys("|echo $f #k\r"); },
       {"a:command.com /C echo A.TXT", "a:command.com /C echo B.TXT", "a:command.com /C echo C.TXT"}, {}},
      {"SHIFT held as the command ends", [](ScriptMachine& m) { m.TypeKeys("Xnnn"); }, {"a:command.com /C cc A.TXT"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) tree.File(name);
    block = MakeDefaultBlock();
    BlockRecords(block).Command(0x00, 0x02, "*.TXT", "cc $f").Command(0x00, 0x40, "*.LZH", "lha a $k$b $f #k");
    children.clear();
    childAction = nullptr;
    if (c.commands.size() == 1) {
      // SHIFT held down (as the kitty protocol reports it) while the command runs.
      childAction = [](ScriptMachine& s, const Words&) {
        s.HoldKey(kKeyShift);
        s.AtVsync(s.VsyncCount() + 1, [](ScriptMachine& t) { t.ReleaseKey(kKeyShift); });
      };
    }
    c.type(Machine({"-K", "*.TXT"}));
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Commands(), c.commands);
    for (const std::string& name : c.deleted) EXPECT_FALSE(Exists(name)) << name;
  }
}

// A continuous mode whose action cannot take a file (its directory is deeper than DOS can
// make current) beeps and goes on with the next file; nothing loops.
TEST_F(MenuTest, EveryContinuousModeMovesOnPastAFileItCannotTake) {
  const std::string deep = "DIRECTO1/DIRECTO2/DIRECTO3/DIRECTO4/DIRECTO5/DIRECTO6/DIRECTO7/DIRECTO8";
  struct Case {
    const char* name;
    std::function<void(ScriptMachine&)> type;
    Words commands;
  };
  const Case cases[] = {
      {"SHIFT+C",
       [](ScriptMachine& m) {
         m.TypeKey('C', {});
         for (int i = 0; i < 8; ++i) m.TypeKeys("\x08");
         m.TypeKeys("b:\r");
       },
       {}},
      {"SHIFT+B", [](ScriptMachine& m) { m.TypeKeys("B\r"); },
       {"a:command.com /C lha a A:\\$VENKO$ A.TXT", "a:command.com /C lha a A:\\$VENKO$ Y.TXT"}},
      {"SHIFT+X", [](ScriptMachine& m) { m.TypeKeys("X"); }, {"a:command.com /C cc A.TXT", "a:command.com /C cc Y.TXT"}},
      {"vertical bar", [](ScriptMachine& m) { m.TypeKeys("|echo $f #k\r"); },
       {"a:command.com /C echo A.TXT", "a:command.com /C echo Y.TXT"}},
  };
  tree.File("src/A.TXT");
  tree.File("src/" + deep + "/Z.TXT");
  tree.File("src/ZZ/Y.TXT");
  tree.Folder("dst");
  BlockRecords(block).Command(0x00, 0x02, "*.TXT", "cc $f").Command(0x00, 0x40, "*.LZH", "lha a $k$b $f #k");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine = std::make_unique<ScriptMachine>(
        std::vector<DriveMount>{{0, DriveKind::kSasi, tree.Path("src")}, {1, DriveKind::kSasi, tree.Path("dst")}},
        tree.Path("src"), Words{"-K", "*.TXT"});
    RecordChildren();
    children.clear();
    c.type(*machine);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Found(Lines()).size(), 3u) << ::testing::PrintToString(Lines());
    EXPECT_EQ(Commands(), c.commands);
    EXPECT_NE(EventIndex("beep"), -1);
  }
  EXPECT_TRUE(Exists("dst/A.TXT"));
  EXPECT_TRUE(Exists("dst/Y.TXT"));
  EXPECT_FALSE(Exists("dst/Z.TXT"));
}

// ESC held while a continuous mode runs ends it: the prompt comes back for the next file.
TEST_F(MenuTest, EscHeldEndsAContinuousMode) {
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) tree.File(name);
  BlockRecords(block).Command(0x00, 0x02, "*.TXT", "cc $f");
  ScriptMachine& m = Machine({"-K", "*.TXT"});
  // ESC goes down during the first command and up once the prompt is back.
  childAction = [&](ScriptMachine& s, const Words&) { s.HoldKey(kKeyEsc); };
  m.OnKeyPoll([](ScriptMachine& s, int) {
    if (s.Screen().RowText(s.Screen().CursorRow()).rfind("(C)opy", 0) == 0) s.ReleaseKey(kKeyEsc);
  });
  m.TypeKeys("X");
  m.TypeKeys("nn");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Commands(), (Words{"a:command.com /C cc A.TXT"}));
  EXPECT_EQ(Count(Lines(), kPrompt), 0);  // the prompts were read and cleared
}

TEST_F(MenuTest, WalkPauseEndsTheContinuousModes) {
  for (const char* name : {"A.C", "B.C", "C.C"}) tree.File(name);
  BlockRecords(block).Command(0x00, 0x02, "*.C", "cc $f");
  ScriptMachine& m = Machine({"-K", "*.C"});
  bool paused = false;
  childAction = [&](ScriptMachine& s, const Words&) { s.ReleaseKey(kKeyShift); };
  // Once the frame of A.C is over, SHIFT is held for the walk's poll: the pause.
  m.OnKeyPoll([&](ScriptMachine& s, int) {
    if (!paused && !children.empty() && !s.Events().empty() && s.Events().back() == "cursor off") {
      paused = true;
      s.HoldKey(kKeyShift);
      s.AtVsync(s.VsyncCount() + 3, [](ScriptMachine& t) { t.ReleaseKey(kKeyShift); });
    }
  });
  m.TypeKey('X', {});
  m.TypeKeys("nn");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(paused);
  EXPECT_EQ(Commands(), (Words{"a:command.com /C cc A.C"}));
  EXPECT_EQ(Found(Lines()).size(), 3u);
}

TEST_F(MenuTest, ScreenSaverStartsAtThe9002ndRetrace) {
  tree.File("A.TXT");
  std::strcpy(block.saver, "xsaver -r Venko");  // a saver registered with ventun
  ScriptMachine& m = Machine({"-K", "-G", "*.TXT"});  // no fade before the saver
  long startVsync = -1;
  long saverVsync = -1;
  m.OnKeyPoll([&](ScriptMachine& s, int) {
    if (startVsync < 0 && s.Screen().RowText(s.Screen().CursorRow()).find("(C)opy") == 0) startVsync = s.VsyncCount();
  });
  childAction = [&](ScriptMachine& s, const Words&) {
    saverVsync = s.VsyncCount();
    s.TypeKeys("n");
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Commands(), (Words{"a:command.com /C xsaver -r Venko"}));
  ASSERT_GE(startVsync, 0);
  // The first poll comes after the first retrace of the wait.
  EXPECT_EQ(saverVsync - (startVsync - 1), 9002);
  int saved = EventIndex("screen saved");
  EXPECT_EQ(Events()[saved + 1], "run a:command.com /C xsaver -r Venko");
  EXPECT_EQ(Events()[saved + 2], "screen restored");
}

// The delivered saver names a PC-98 program (Linux's sz is something else): the blank
// screen stands in for it. A registered saver that cannot start says so and waits.
TEST_F(MenuTest, DeliveredSaverIsTheBlankScreenAndAFailedSaverSaysSo) {
  tree.File("A.TXT");
  {
    ScriptMachine& m = Machine({"-K", "*.TXT"});
    m.AtVsync(10000, [](ScriptMachine& s) { s.TypeKeys("n"); });
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(children.empty());
    EXPECT_GE(EventIndex("text off"), 0);
  }
  std::strcpy(block.saver, "nosaver");
  ScriptMachine& m = Machine({"-K", "*.TXT"});
  childAction = [&](ScriptMachine& s, const Words&) { s.FailStart("nosaver", "command not found"); };
  std::string shown;
  m.AtVsync(10000, [&](ScriptMachine& s) {
    for (const std::string& line : s.Utf8Lines()) shown += line + "\n";
    s.TypeKeys("n");
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(shown.find(" nosaver: command not found"), std::string::npos) << shown;
  EXPECT_NE(shown.find("何かキーを押して下さい."), std::string::npos) << shown;
  EXPECT_EQ(EventIndex("text off"), -1);
}

TEST_F(MenuTest, ScreenSaverBlanksWithoutASaverAndTheEndingKeyIsNoMenuKey) {
  tree.File("A.TXT");
  std::memset(block.saver, 0, sizeof block.saver);
  ScriptMachine& m = Machine({"-K", "*.TXT"});
  // A held Q ends the blank screen: it is not taken as Q.
  m.AtVsync(20000, [](ScriptMachine& s) { s.HoldKey(kKeyQ); });
  m.AtVsync(20003, [](ScriptMachine& s) {
    s.ReleaseKey(kKeyQ);
    s.TypeKeys("n");
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(children.empty());
  int textOff = EventIndex("text off");
  ASSERT_GE(textOff, 1);
  EXPECT_EQ(Events()[textOff - 1], "graphics off");
  EXPECT_EQ(Events()[textOff + 1], "text on");
  EXPECT_EQ(Events()[textOff + 2], "graphics on");
}

TEST_F(MenuTest, SaverWaitOfZeroKeepsTheSaverOff) {
  tree.File("A.TXT");
  block.swait[0] = 0;
  ScriptMachine& m = Machine({"-K", "*.TXT"});
  m.AtVsync(100000, [](ScriptMachine& s) { s.TypeKeys("n"); });
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(children.empty());
  EXPECT_EQ(EventIndex("text off"), -1);
  EXPECT_EQ(EventIndex("screen saved"), -1);
}

TEST_F(MenuTest, ContinuousExecutionModesSearchPatternsInTurn) {
  tree.File("A.X1");
  tree.File("B.X2");
  BlockRecords(block).Command(0x00, 0x02, "*.*", "run $f");
  struct Case {
    const char* option;
    const char* banner;
    int runs;
  } cases[] = {
      {"-XM2", "( memory mode , 4 times )", 4},
      {"-XR2", "( random mode , 4 times )", 4},
      {"-X3", "( standard mode , 3 times )", 3},
  };
  for (const Case& c : cases) {
    children.clear();
    Machine({c.option, "*.X1", "*.X2"});
    EXPECT_EQ(Run(), 0) << c.option;
    Words lines = Lines();
    EXPECT_TRUE(Contains(lines, c.banner)) << c.option;
    EXPECT_TRUE(Contains(lines, "連続コマンド実行機能")) << c.option;
    Words commands = Commands();
    if (std::string(c.option) == "-X3") {
      EXPECT_EQ(commands.size(), 6u);
    } else {
      // One pattern per run: one file each, every pattern before any repeats.
      ASSERT_EQ(commands.size(), 4u) << c.option;
      EXPECT_NE(commands[0], commands[1]) << c.option;
      EXPECT_NE(commands[2], commands[3]) << c.option;
    }
  }
  // Memory mode takes the patterns in command-line order.
  children.clear();
  Machine({"-XM1", "*.X1", "*.X2"});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Commands(), (Words{"a:command.com /C run A.X1", "a:command.com /C run B.X2"}));
}

TEST_F(MenuTest, PackAsksOnceAndContinuousPackTakesEveryFile) {
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) tree.File(name);
  tree.Folder("OUT");
  BlockRecords(block).Command(0x00, 0x40, "*.LZH", "lha a $k$b $a");
  ScriptMachine& m = Machine({"-K", "*.TXT"});
  m.TypeKeys("b");
  // The default is the target (the current directory) and the archive name; replace it.
  for (int i = 0; i < 10; ++i) m.TypeKeys("\x08");
  m.TypeKey(0x07, {kKeyShift});
  m.TypeKeys("a:\\out\\new\\arc.lzh\r");
  // SHIFT+B asks again, from the path given before, and then packs every file by itself.
  m.TypeKey('B', {});
  m.TypeKeys("\r");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Commands(), (Words{"a:command.com /C lha a a:\\out\\new\\ARC.LZH A:\\A.TXT",
                               "a:command.com /C lha a a:\\out\\new\\ARC.LZH A:\\A.TXT",
                               "a:command.com /C lha a a:\\out\\new\\ARC.LZH A:\\B.TXT",
                               "a:command.com /C lha a a:\\out\\new\\ARC.LZH A:\\C.TXT"}));
  std::uint8_t attribute = 0;
  EXPECT_EQ(machine->Dos().GetAttributes("A:\\OUT\\NEW", &attribute), kDosOk);
  EXPECT_TRUE(attribute & kAttrDirectory);
}

TEST_F(MenuTest, UnpackAsksForTheDestinationWhenTheTemplateDoes) {
  tree.File("X.LZH");
  BlockRecords(block).Command(0x00, 0x10, "*.LZH", "lha x $a #w");
  ScriptMachine& m = Machine({"-K", "*.LZH"});
  m.TypeKeys("u\r");  // the default destination: the target path
  m.TypeKeys("u");
  m.TypeKey(0x1B, {});  // cancelled: nothing runs
  m.TypeKeys("n");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Commands(), (Words{"a:command.com /C lha x A:\\X.LZH A:\\"}));
}

}  // namespace
}  // namespace venko::testing

namespace venko::testing {
namespace {

TEST_F(MenuTest, CopyBringsThePromptBackAndShiftCCopiesEveryFollowingFile) {
  for (const char* name : {"src/A.TXT", "src/B.TXT", "src/C.TXT"}) tree.File(name, 7);
  tree.Folder("dst/OUT");
  tree.Folder("dst/ALL");
  machine = std::make_unique<ScriptMachine>(
      std::vector<DriveMount>{{0, DriveKind::kSasi, tree.Path("src")}, {1, DriveKind::kSasi, tree.Path("dst")}},
      tree.Path("src"), Words{"-K", "*.TXT"});
  RecordChildren();
  ScriptMachine& m = *machine;
  auto destination = [&](const char* path) {
    for (int i = 0; i < 8; ++i) m.TypeKeys("\x08");  // the BS key: the default goes
    m.TypeKeys(path);
    m.TypeKeys("\r");
  };
  m.TypeKeys("c");
  destination("b:\\out");
  m.TypeKeys("n");  // the same file's prompt came back
  m.TypeKey('C', {});
  destination("b:\\all");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Exists("dst/OUT/A.TXT"));
  EXPECT_FALSE(Exists("dst/OUT/B.TXT"));
  for (const char* name : {"B.TXT", "C.TXT"}) EXPECT_TRUE(Exists(std::string("dst/ALL/") + name)) << name;
  EXPECT_FALSE(Exists("dst/ALL/A.TXT"));
  EXPECT_TRUE(children.empty());
  // The frame saved and restored the screen around every copy; the background stayed.
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "screen saved"), 3);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "screen restored"), 3);
  char dir[64] = "x";
  EXPECT_EQ(m.Dos().CurrentDrive(), 0);
  m.Dos().GetCurrentDirectory(0, dir);
  EXPECT_STREQ(dir, "");
}

TEST_F(MenuTest, AnEndInsideAnActionPutsTheScreenBackFirst) {
  tree.File("A.TXT");
  ScriptMachine& m = Machine({"-K", "*.TXT"});
  m.TypeKeys("c");  // the destination prompt, and then the input ends
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "screen saved"), 1);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "screen restored"), 1);
  // The end of the run stands on the user's screen, under the found file.
  Words lines = Lines();
  EXPECT_TRUE(Contains(lines, "終了します"));
  EXPECT_FALSE(Contains(lines, " copy to > "));
}

TEST_F(MenuTest, ContinuousModesFromTheCommandLine) {
  for (const char* name : {"A.TMP", "B.TMP", "C.TMP"}) tree.File(name);
  // -XDEL: the first delete is asked, then every file goes without a question.
  Machine({"-XDEL", "*.TMP"}).TypeKeys("y");
  EXPECT_EQ(Run(), 0);
  for (const char* name : {"A.TMP", "B.TMP", "C.TMP"}) EXPECT_FALSE(Exists(name)) << name;
  EXPECT_TRUE(Contains(Lines(), "( 連続削除 )"));
  // -X[command]: the external command on every file, no prompt, its blanks kept.
  for (const char* name : {"A.TXT", "B.TXT"}) tree.File(name);
  Machine({"-X[echo $f #k]", "*.TXT"});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Commands(), (Words{"a:command.com /C echo A.TXT", "a:command.com /C echo B.TXT"}));
  EXPECT_TRUE(Contains(Lines(), "( 外部コマンド>echo $f #k )"));
}

TEST_F(MenuTest, DeletedFileLeavesALargeTotalWhole) {
  // A sparse file of 5 GiB stays in the total when a small one is deleted.
  tree.File("A.DAT", 0);
  ASSERT_EQ(truncate(tree.Path("A.DAT").c_str(), 5LL << 30), 0);
  tree.File("B.DAT", 100);
  ScriptMachine& m = Machine({"-K", "*.DAT"});
  m.TypeKeys("n");
  m.TypeKeys("dy");
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(Exists("B.DAT"));
  EXPECT_TRUE(Contains(Lines(), std::to_string(5LL << 30) + " バイトを使用しています."));
}

TEST_F(MenuTest, NoActionWhereTheDirectoryCannotBeMadeCurrent) {
  // 70 characters of directories: more than DOS keeps as a current directory.
  const std::string deep = "DIRECTO1/DIRECTO2/DIRECTO3/DIRECTO4/DIRECTO5/DIRECTO6/DIRECTO7/DIRECTO8";
  tree.File(deep + "/README.TXT");
  tree.File("README.TXT");
  ScriptMachine& m = Machine({"-K", "*.TXT"});
  m.TypeKeys("n");  // the README.TXT of the root
  m.TypeKeys("en");  // E on the deep one: a beep, no editor on the root's file of that name
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(children.empty());
  EXPECT_NE(std::find(Events().begin(), Events().end(), "beep"), Events().end());
  EXPECT_EQ(m.Dos().CurrentDrive(), 0);
}

TEST_F(MenuTest, PackWithoutAnArchiveNameLooksForTheDefaultName) {
  tree.File("A.TXT");
  BlockRecords(block).Command(0x00, 0x40, "*.LZH", "lha a $k$b $f #k");
  ScriptMachine& m = Machine({"-K", "*.TXT"});
  m.TypeKeys("b\r");  // the default: the target directory, no archive name
  m.TypeKeys("n");
  EXPECT_EQ(Run(), 0);
  // "$VENKO$" has no command of its own; the one for *.LZH packs into it.
  EXPECT_EQ(Commands(), (Words{"a:command.com /C lha a A:\\$VENKO$ A.TXT"}));
}

TEST_F(MenuTest, FrameOnAnotherDriveGivesBothDrivesTheirDirectoriesBack) {
  tree.Folder("a/HOME");
  tree.File("c/WORK/SRC/X.C");
  tree.Folder("c/KEEP");
  machine = std::make_unique<ScriptMachine>(
      std::vector<DriveMount>{{0, DriveKind::kSasi, tree.Path("a")}, {2, DriveKind::kSasi, tree.Path("c")}},
      tree.Path("a/HOME"), Words{"c:", "-K", "*.C"});
  RecordChildren();
  ScriptMachine& m = *machine;
  ASSERT_EQ(m.Dos().ChangeDirectory("C:\\KEEP"), kDosOk);
  m.TypeKeys("en");
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].directory, "C:\\WORK\\SRC");
  EXPECT_EQ(m.Dos().CurrentDrive(), 0);
  char dir[64] = "";
  m.Dos().GetCurrentDirectory(0, dir);
  EXPECT_STREQ(dir, "HOME");
  m.Dos().GetCurrentDirectory(2, dir);
  EXPECT_STREQ(dir, "KEEP");
}

}  // namespace
}  // namespace venko::testing
