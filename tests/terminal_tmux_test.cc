// The finder in a real terminal: tmux runs it, keys are sent, the screen is captured.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <algorithm>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/temp_tree.h"

namespace venko::testing {
namespace {

class Tmux {
 public:
  // history: the lines the pane's scrollback keeps (tmux's default is 2000).
  explicit Tmux(const std::string& command, int columns = 80, long history = 0)
      : socket_("venko-test-" + std::to_string(getpid()) + "-" + std::to_string(++instances_)) {
    const std::string keep = history > 0 ? "start-server \\; set -g history-limit " + std::to_string(history) + " \\; " : "";
    ShellOutput(Base() + keep + "new-session -d -x " + std::to_string(columns) + " -y 25 -s s " + Quote(command));
  }
  void Resize(int columns, int rows) {
    ShellOutput(Base() + "resize-window -t s -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }
  // The screen with wrapped lines joined, as the terminal's scrollback holds them.
  std::string JoinedScreen() { return ShellOutput(Base() + "capture-pane -p -J -S - -t s"); }
  // The lines on the screen now, wrapped lines joined.
  std::string JoinedVisible() { return ShellOutput(Base() + "capture-pane -p -J -t s"); }
  void Resize(int columns) { ShellOutput(Base() + "resize-window -t s -x " + std::to_string(columns)); }
  ~Tmux() { ShellOutput(Base() + "kill-server 2>/dev/null"); }
  std::string Screen() { return ShellOutput(Base() + "capture-pane -p -t s"); }
  std::string Display(const std::string& format) { return ShellOutput(Base() + "display -p -t s " + Quote(format)); }
  void Keys(const std::string& keys) { ShellOutput(Base() + "send-keys -t s " + keys); }
  // Waits until the screen shows the text; false after the timeout.
  bool WaitFor(const std::string& text, int seconds = 10) {
    for (int i = 0; i < seconds * 20; ++i) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  static std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }
  std::string Base() const { return "tmux -L " + socket_ + " -f /dev/null "; }

 public:
  const std::string& Socket() const { return socket_; }

 private:
  // Each its own server: one that is still going away cannot take the next one's commands.
  static inline int instances_ = 0;
  std::string socket_;
};

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

std::string VenkoCommand(const std::string& drives, const std::string& arguments, const std::string& keyboard = "auto") {
  return "env LC_ALL=C.UTF-8 TZ=UTC VENKO_KEYBOARD=" + keyboard + " VENKO_DRIVES='" + drives + "' " + VENKO_BINARY +
         " " + arguments + "; echo DONE-$?; sleep 30";
}

// Kitty keyboard protocol events, as tmux passes them on: SHIFT pressed and released, ESC
// pressed with SHIFT held, Ctrl+C.
const char kShiftPress[] = "-H 1b 5b 35 37 34 34 31 3b 32 75";              // CSI 57441;2u
const char kShiftRelease[] = "-H 1b 5b 35 37 34 34 31 3b 31 3a 33 75";      // CSI 57441;1:3u
const char kEscWithShift[] = "-H 1b 5b 32 37 3b 32 75";                     // CSI 27;2u
const char kCtrlC[] = "-H 1b 5b 39 39 3b 35 75";                            // CSI 99;5u

// A floppy-repeat run on drive B whose disk is put in (and taken out) by the test, so that a
// search starts at a moment the test chooses.
struct FloppyRun {
  TempTree tree;
  std::string drives = "A=" + tree.Root() + ";B=fdd:" + tree.Path("disk");
  // After a moment, so that the keys sent before are held by then.
  void InsertDisk() {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    tree.File("disk/A.TXT");
  }
  void EjectDisk() {
    std::filesystem::remove_all(tree.Path("disk"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
};

// (capture-pane drops a row's trailing blanks, the pause text's last one too.)
// The search stands still: the screen does not change for a while.
bool StandsStill(Tmux& tmux) {
  const std::string before = tmux.Screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  return tmux.Screen() == before;
}

TEST(TerminalTmux, ShowsTheRunAndGivesTheCursorBack) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  tree.File("SRC/MAIN.C", 10);
  Tmux tmux(VenkoCommand("A=" + tree.Root(), "'*.C'"));
  ASSERT_TRUE(tmux.WaitFor("DONE-")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("A:\\SRC\\MAIN.C"), std::string::npos) << screen;
  EXPECT_NE(screen.find("ドライブの検索を始めます."), std::string::npos) << screen;
  EXPECT_NE(screen.find("DONE-0"), std::string::npos) << screen;
  EXPECT_EQ(tmux.Display("#{cursor_flag}"), "1\n");
}

// A pane narrower than the rows loses nothing: the rows wrap, and widened, the pane shows them
// whole.
TEST(TerminalTmux, NarrowPaneWrapsTheRows) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  tree.File("AVERYLONGNAME.TXT", 12345, UtcTime(2026, 12, 20, 10, 30));
  Tmux tmux(VenkoCommand("A=" + tree.Root(), "'*.TXT'"), 60);
  ASSERT_TRUE(tmux.WaitFor("DONE-")) << tmux.Screen();
  const std::string line = "A:\\AVERYL~1.TXT";
  const std::string joined = tmux.JoinedScreen();
  const std::size_t at = joined.find(line);
  ASSERT_NE(at, std::string::npos) << joined;
  EXPECT_NE(joined.find("26/12/20 10:30   12345 A---", at), std::string::npos) << joined;
  tmux.Resize(80);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string wide = tmux.Screen();
  const std::size_t row = wide.find(line);
  ASSERT_NE(row, std::string::npos) << wide;
  EXPECT_LT(wide.find("12345 A---", row), wide.find('\n', row)) << wide;
}

// Resized while it waits, the run follows the new width and still ends in order.
TEST(TerminalTmux, ResizeWhileWaiting) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  FloppyRun floppy;
  Tmux tmux(VenkoCommand(floppy.drives, "-R b: '*.TXT'"));
  ASSERT_TRUE(tmux.WaitFor("ドライブ待機中")) << tmux.Screen();
  tmux.Resize(40);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  tmux.Resize(80);
  floppy.InsertDisk();
  ASSERT_TRUE(tmux.WaitFor("1 files.")) << tmux.Screen();
  tmux.Keys("C-c");
  ASSERT_TRUE(tmux.WaitFor("DONE-")) << tmux.Screen();
  const std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("B:\\A.TXT"), std::string::npos) << screen;
  EXPECT_NE(screen.find("終了します."), std::string::npos) << screen;
  EXPECT_NE(screen.find("DONE-1"), std::string::npos) << screen;
}

// The found-file lines of a text: the rows that name a file of the drives, trailing blanks
// dropped.
std::vector<std::string> FoundFiles(const std::string& text) {
  std::vector<std::string> found;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.size() > 3 && line[1] == ':' && line[2] == '\\' && line.find(".TXT") != std::string::npos) {
      found.push_back(line);
    }
    at = end + 1;
  }
  return found;
}

// However fast the listing and whatever the terminal does with its lines on a resize, every
// found-file line reaches its scrollback once, in order, as in the plain output.
TEST(TerminalTmux, EveryRecordOfADenseListingReachesTheScrollback) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  for (int i = 0; i < 20000; ++i) tree.File("F" + std::to_string(100000 + i) + ".TXT");
  std::string drives;
  for (char drive = 'A'; drive <= 'H'; ++drive) drives += std::string(1, drive) + "=" + tree.Root() + ";";
  const std::string plain =
      ShellOutput("env LC_ALL=C.UTF-8 TZ=UTC VENKO_DRIVES='" + drives + "' " + VENKO_BINARY + " -M '*.*'");
  const std::vector<std::string> expected = FoundFiles(plain);
  ASSERT_EQ(expected.size(), 160000u);
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> sizes;  // resizes during the run
  };
  // Taller, shorter and wider keep the lines where they are; narrower rewraps them, and wider
  // again joins them.
  for (const Case& c : {Case{"no resize", {}}, Case{"heights", {{80, 30}, {100, 18}, {80, 25}}},
                        Case{"narrower", {{60, 25}, {80, 22}, {70, 25}}},
                        Case{"narrower and wider", {{50, 25}, {79, 25}, {40, 20}, {80, 25}, {61, 25}}}}) {
    SCOPED_TRACE(c.name);
    Tmux tmux(VenkoCommand(drives, "-M '*.*'"), 80, 1000000);
    ASSERT_TRUE(tmux.WaitFor(":\\F1")) << tmux.Screen();
    for (const auto& [columns, rows] : c.sizes) {
      tmux.Resize(columns, rows);
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    ASSERT_TRUE(tmux.WaitFor("DONE-", 120)) << tmux.Screen();
    tmux.Resize(80, 25);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string history = tmux.JoinedScreen();
    const std::vector<std::string> found = FoundFiles(history);
    EXPECT_EQ(found.size(), expected.size());
    EXPECT_TRUE(found == expected);
    // No block of blank lines where records should be.
    EXPECT_EQ(history.find("\n\n\n\n"), std::string::npos);
  }
}

TEST(TerminalTmux, CtrlCStopsAWaitingRunInOrder) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  tree.File("disk/A.TXT");
  // Floppy repeat waits for the disk to be changed until it is stopped.
  Tmux tmux(VenkoCommand("A=" + tree.Root() + ";B=fdd:" + tree.Path("disk"), "-R b: '*.TXT'"));
  ASSERT_TRUE(tmux.WaitFor("ドライブ待機中")) << tmux.Screen();
  tmux.Keys("C-c");
  ASSERT_TRUE(tmux.WaitFor("DONE-")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("終了します."), std::string::npos) << screen;
  EXPECT_NE(screen.find("DONE-1"), std::string::npos) << screen;
  EXPECT_EQ(tmux.Display("#{cursor_flag}"), "1\n");
}

TEST(TerminalTmux, KittyShiftAlonePausesTheSearchAndEscEndsThePause) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  FloppyRun floppy;
  Tmux tmux(VenkoCommand(floppy.drives, "-R b: '*.TXT'", "kitty"));
  ASSERT_TRUE(tmux.WaitFor("ドライブ待機中")) << tmux.Screen();
  tmux.Keys(kShiftPress);
  floppy.InsertDisk();
  ASSERT_TRUE(tmux.WaitFor(" wait ...")) << tmux.Screen();
  EXPECT_TRUE(StandsStill(tmux));
  EXPECT_EQ(tmux.Screen().find("files."), std::string::npos) << tmux.Screen();
  // The release erases the text and the run goes on.
  tmux.Keys(kShiftRelease);
  ASSERT_TRUE(tmux.WaitFor("1 files.")) << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find(" wait ..."), std::string::npos) << tmux.Screen();
  // Once more, and ESC while SHIFT is held ends the run.
  floppy.EjectDisk();
  tmux.Keys(kShiftPress);
  floppy.InsertDisk();
  ASSERT_TRUE(tmux.WaitFor(" wait ...")) << tmux.Screen();
  tmux.Keys(kEscWithShift);
  ASSERT_TRUE(tmux.WaitFor("DONE-")) << tmux.Screen();
  const std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("終了します."), std::string::npos) << screen;
  EXPECT_NE(screen.find("個のファイルが検索されました."), std::string::npos) << screen;
  EXPECT_NE(screen.find("DONE-1"), std::string::npos) << screen;
  EXPECT_EQ(tmux.Display("#{cursor_flag}"), "1\n");
}

TEST(TerminalTmux, LegacyCtrlSPausesUntilTheNextKey) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  FloppyRun floppy;
  Tmux tmux(VenkoCommand(floppy.drives, "-R b: '*.TXT'", "legacy"));
  ASSERT_TRUE(tmux.WaitFor("ドライブ待機中")) << tmux.Screen();
  tmux.Keys("C-s");
  floppy.InsertDisk();
  ASSERT_TRUE(tmux.WaitFor(" wait ...")) << tmux.Screen();
  EXPECT_TRUE(StandsStill(tmux));
  tmux.Keys("x");
  ASSERT_TRUE(tmux.WaitFor("1 files.")) << tmux.Screen();
  floppy.EjectDisk();
  tmux.Keys("C-s");
  floppy.InsertDisk();
  ASSERT_TRUE(tmux.WaitFor(" wait ...")) << tmux.Screen();
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("DONE-")) << tmux.Screen();
  const std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("終了します."), std::string::npos) << screen;
  EXPECT_NE(screen.find("DONE-1"), std::string::npos) << screen;
}

TEST(TerminalTmux, KittyCtrlCStopsInOrder) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  FloppyRun floppy;
  Tmux tmux(VenkoCommand(floppy.drives, "-R b: '*.TXT'", "kitty"));
  ASSERT_TRUE(tmux.WaitFor("ドライブ待機中")) << tmux.Screen();
  tmux.Keys(kCtrlC);
  ASSERT_TRUE(tmux.WaitFor("DONE-")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("終了します."), std::string::npos) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("DONE-1"), std::string::npos) << tmux.Screen();
}


// File management in a real terminal: the menu under each file, the help screen, the editor
// and the pager through the command processor with the file's host path, a delete after its
// question, a copy into a new folder; every action on the alternate screen, the user's screen
// and scrollback as they were, and the terminal given back at the end.
TEST(TerminalTmux, FileManagementMenuWithEditorPagerDeleteAndCopy) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  tree.Folder("bin");
  tree.Folder("work");
  const std::string record = tree.Path("record.txt");
  {
    FILE* editor = std::fopen(tree.Path("bin/ed").c_str(), "w");
    std::fprintf(editor, "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%%s\\n' \"$a\"; done; } >> '%s'\n", record.c_str());
    std::fclose(editor);
    chmod(tree.Path("bin/ed").c_str(), 0755);
    FILE* text = std::fopen(tree.Path("work/A.TXT").c_str(), "w");
    std::fprintf(text, "the pager shows this\n");
    std::fclose(text);
  }
  tree.File("work/B.TXT", 3);
  tree.File("work/C.TXT", 4);
  const std::string command = "cd " + tree.Path("work") + " && env LC_ALL=C.UTF-8 TZ=UTC PATH=" + tree.Path("bin") +
                              ":/usr/bin:/bin EDITOR=ed PAGER=cat VENKO_KEYBOARD=legacy " + VENKO_BINARY +
                              " -K '*.TXT'; echo DONE-$?; sleep 30";
  Tmux tmux(command);
  const char kPrompt[] = "(C)opy,(D)el,e(X)ec";
  ASSERT_TRUE(tmux.WaitFor(kPrompt)) << tmux.Screen();
  const std::string menuScreen = tmux.Screen();
  EXPECT_NE(menuScreen.find("A:\\A.TXT"), std::string::npos) << menuScreen;

  // HELP (F1): the list of keys, on the alternate screen; a key brings the menu back.
  tmux.Keys("F1");
  ASSERT_TRUE(tmux.WaitFor("optionK")) << tmux.Screen();
  EXPECT_EQ(tmux.Display("#{alternate_on}"), "1\n");
  tmux.Keys("Space");
  ASSERT_TRUE(tmux.WaitFor(kPrompt)) << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find("optionK"), std::string::npos) << tmux.Screen();
  EXPECT_EQ(tmux.Display("#{alternate_on}"), "0\n");

  // E and T: the editor and the pager, each with the file's name, in its directory.
  tmux.Keys("e");
  ASSERT_TRUE(tmux.WaitFor(kPrompt)) << tmux.Screen();
  tmux.Keys("t");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(tmux.WaitFor(kPrompt)) << tmux.Screen();
  const std::string expected = tree.Path("work") + "\nA.TXT\n";
  for (int i = 0; i < 40 && [&] {
         FILE* f = std::fopen(record.c_str(), "r");
         if (!f) return true;
         std::fclose(f);
         return false;
       }();
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  FILE* f = std::fopen(record.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buffer[1024] = {};
  std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buffer, n), expected);
  // The pager's output stayed on the alternate screen: the user's screen and scrollback
  // are the menu's.
  EXPECT_EQ(tmux.JoinedScreen().find("the pager shows this"), std::string::npos) << tmux.JoinedScreen();

  // X: a typed command; its output stays in view for the key wait, and the key brings the
  // menu back with the user's screen as it was.
  tmux.Keys("x");
  ASSERT_TRUE(tmux.WaitFor(" Venko > ")) << tmux.Screen();
  for (const char* c : {"e", "c", "h", "o", " ", "s", "e", "e", "n", " "}) {
    tmux.Keys(std::string("-l '") + c + "'");
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
  }
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("何かキーを押して下さい.")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("seen A.TXT"), std::string::npos) << tmux.Screen();
  tmux.Keys("z");
  ASSERT_TRUE(tmux.WaitFor(kPrompt)) << tmux.Screen();
  EXPECT_EQ(tmux.JoinedScreen().find("seen "), std::string::npos) << tmux.JoinedScreen();

  // N, then D and Y on B.TXT: deleted.
  tmux.Keys("n");
  ASSERT_TRUE(tmux.WaitFor("A:\\B.TXT")) << tmux.Screen();
  tmux.Keys("d");
  ASSERT_TRUE(tmux.WaitFor("Delete")) << tmux.Screen();
  tmux.Keys("y");
  ASSERT_TRUE(tmux.WaitFor(">del A:\\B.TXT")) << tmux.Screen();
  // C on C.TXT: copied into a folder that is made for it.
  ASSERT_TRUE(tmux.WaitFor("A:\\C.TXT")) << tmux.Screen();
  tmux.Keys("c");
  ASSERT_TRUE(tmux.WaitFor("copy to")) << tmux.Screen();
  // One key at a time: the line editor drops keys typed ahead of its redraw.
  auto typeSlowly = [&](const std::string& key) {
    tmux.Keys(key);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
  };
  for (int i = 0; i < 8; ++i) typeSlowly("BSpace");
  for (char c : std::string("a:\\new\\dir")) typeSlowly(std::string("-l '") + c + "'");
  typeSlowly("Enter");
  ASSERT_TRUE(tmux.WaitFor(kPrompt)) << tmux.Screen();
  tmux.Keys("q");
  ASSERT_TRUE(tmux.WaitFor("DONE-")) << tmux.Screen();
  const std::string end = tmux.Screen();
  EXPECT_NE(end.find("DONE-1"), std::string::npos) << end;
  EXPECT_NE(end.find("終了します."), std::string::npos) << end;
  EXPECT_EQ(access(tree.Path("work/B.TXT").c_str(), F_OK), -1);
  EXPECT_EQ(access(tree.Path("work/A.TXT").c_str(), F_OK), 0);
  EXPECT_EQ(access(tree.Path("work/new/dir/C.TXT").c_str(), F_OK), 0) << end;
  EXPECT_EQ(tmux.Display("#{alternate_on} #{cursor_flag}"), "0 1\n");
}

// The line editor in a real terminal: HOME and ROLL UP at the command prompt are ignored
// whole (their sequences begin with ESC, which would cancel), and a text pasted at once is
// taken whole, at the command prompt and at " copy to > ".
// HELP on a terminal of 40 x 10: the help comes in pages, each on the screen whole with the
// prompt below it; a key shows the next, the key after the last brings the menu back.
TEST(TerminalTmux, HelpOnASmallTerminalIsPaged) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  tree.File("A.TXT");
  Tmux tmux(VenkoCommand("A=" + tree.Root(), "-K '*.TXT'", "legacy"), 40);
  tmux.Resize(40, 10);
  const char kPrompt[] = "Quit ?";
  ASSERT_TRUE(tmux.WaitFor(kPrompt)) << tmux.Screen();
  // Each page: what must be on the screen at once, the rule that opens or closes the help
  // included.
  const std::vector<std::vector<std::string>> pages = {
      {std::string(40, '-'), "B  :", "S+C:", "S+D:", "-- more --"},
      {"S+X:", "S+P:", "U :", "N :", "-- more --"},
      {"optionK", "[R] :", "S+[R]:", std::string(12, '-')},
  };
  tmux.Keys("F1");
  for (std::size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE(p);
    ASSERT_TRUE(tmux.WaitFor(pages[p].front())) << tmux.Screen();
    std::string screen;
    for (int i = 0; i < 100; ++i) {
      screen = tmux.Screen();
      if (std::all_of(pages[p].begin(), pages[p].end(), [&](const std::string& t) { return screen.find(t) != std::string::npos; })) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (const std::string& text : pages[p]) EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
    if (p + 1 < pages.size()) tmux.Keys("Space");
  }
  EXPECT_EQ(tmux.Display("#{alternate_on}"), "1\n");
  tmux.Keys("Space");
  ASSERT_TRUE(tmux.WaitFor(kPrompt)) << tmux.Screen();
  EXPECT_EQ(tmux.Display("#{alternate_on}"), "0\n");
  tmux.Keys("q");
  EXPECT_TRUE(tmux.WaitFor("DONE-1")) << tmux.Screen();
}

TEST(TerminalTmux, LineEditorIgnoresUnknownKeysAndTakesAPasteWhole) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  tree.File("a/A.TXT", 5);
  tree.Folder("b");
  const std::string command = "cd " + tree.Path("a") + " && " +
                              VenkoCommand("A=" + tree.Path("a") + ";B=" + tree.Path("b"), "-K '*.TXT'", "legacy");
  Tmux tmux(command);
  const char kPrompt[] = "(C)opy,(D)el,e(X)ec";
  ASSERT_TRUE(tmux.WaitFor(kPrompt)) << tmux.Screen();
  tmux.Keys("x");
  ASSERT_TRUE(tmux.WaitFor(" Venko > ")) << tmux.Screen();
  tmux.Keys("e");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (const char* key : {"Home", "PPage", "NPage", "End", "F5", "S-Home"}) {
    tmux.Keys(key);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  tmux.Keys("-l 'cho pasted '");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_NE(tmux.Screen().find(" Venko > echo pasted A.TXT"), std::string::npos) << tmux.Screen();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("何かキーを押して下さい.")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("pasted A.TXT"), std::string::npos) << tmux.Screen();
  tmux.Keys("Space");
  ASSERT_TRUE(tmux.WaitFor(kPrompt)) << tmux.Screen();

  tmux.Keys("c");
  ASSERT_TRUE(tmux.WaitFor(" copy to > ")) << tmux.Screen();
  for (int i = 0; i < 3; ++i) {
    tmux.Keys("BSpace");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  tmux.Keys("-l 'b:\\dest'");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_NE(tmux.Screen().find(" copy to > b:\\dest"), std::string::npos) << tmux.Screen();
  tmux.Keys("Enter");
  auto copied = [&] {
    return access(tree.Path("b/DEST/A.TXT").c_str(), F_OK) == 0 || access(tree.Path("b/dest/A.TXT").c_str(), F_OK) == 0;
  };
  for (int i = 0; i < 100 && !copied(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(copied()) << tmux.Screen() << ShellOutput("ls -R " + tree.Path("b"));
  tmux.Keys("q");
  EXPECT_TRUE(tmux.WaitFor("DONE-")) << tmux.Screen();
}

// Ctrl-Z while a child program runs, under a shell with job control: the child and the
// finder stop together, the shell has the main screen; fg gives the child its (alternate)
// screen back, and after it the finder's screen stands again.
TEST(TerminalTmux, CtrlZWhileAChildRunsGivesTheShellTheMainScreen) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  tree.File("A.TXT", 2);
  tree.File("B.TXT", 2);
  Tmux tmux("env -i HOME=" + tree.Root() + " TERM=tmux-256color PATH=/usr/bin:/bin PS1='SHELL$ ' bash --norc --noprofile -i");
  ASSERT_TRUE(tmux.WaitFor("SHELL$")) << tmux.Screen();
  tmux.Keys("-l \"cd " + tree.Root() + " && LC_ALL=C.UTF-8 TZ=UTC VENKO_KEYBOARD=legacy " + VENKO_BINARY + " -K '*.TXT'\"");
  tmux.Keys("Enter");
  const char kPrompt[] = "(C)opy,(D)el,e(X)ec";
  ASSERT_TRUE(tmux.WaitFor(kPrompt)) << tmux.Screen();
  tmux.Keys("x");
  ASSERT_TRUE(tmux.WaitFor(" Venko > ")) << tmux.Screen();
  tmux.Keys("-l 'cat - '");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor(" Venko > cat - A.TXT")) << tmux.Screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(tmux.Display("#{alternate_on}"), "1\n");
  tmux.Keys("C-z");
  ASSERT_TRUE(tmux.WaitFor("Stopped")) << tmux.Screen();
  EXPECT_EQ(tmux.Display("#{alternate_on}"), "0\n");
  tmux.Keys("fg Enter");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(tmux.Display("#{alternate_on}"), "1\n");
  tmux.Keys("-l 'back-in-cat'");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("back-in-cat\nback-in-cat")) << tmux.Screen();  // the terminal's echo and cat's
  tmux.Keys("C-d");
  ASSERT_TRUE(tmux.WaitFor("何かキーを押して下さい.")) << tmux.Screen();
  tmux.Keys("Space");
  ASSERT_TRUE(tmux.WaitFor(kPrompt)) << tmux.Screen();
  EXPECT_EQ(tmux.Display("#{alternate_on}"), "0\n");
  tmux.Keys("n");
  ASSERT_TRUE(tmux.WaitFor("A:\\B.TXT")) << tmux.Screen();
  tmux.Keys("q");
  ASSERT_TRUE(tmux.WaitFor("終了します.")) << tmux.Screen();
}

// A resize while the menu waits for its key draws the prompt once, also on a terminal narrower
// than the prompt (tmux rewraps it and keeps the cursor at its end): after each resize the
// screen shows the model, the prompt once and whole, the record above it whole, the cursor at
// the prompt's end; and the next record starts a line of its own.
TEST(TerminalTmux, ResizeWhileTheMenuWaitsDrawsThePromptOnce) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  tree.File("A.TXT", 2);
  tree.File("B.TXT", 2);
  Tmux tmux("cd " + tree.Root() + " && " + VenkoCommand("A=" + tree.Root(), "-K '*.TXT'", "legacy"));
  const char kPrompt[] = "(C)opy,(D)el,e(X)ec,Editor,Type,Unpack,S+Path,Quit ?";
  ASSERT_TRUE(tmux.WaitFor(kPrompt)) << tmux.Screen();
  const auto count = [](const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  for (const auto& [columns, rows] : {std::pair{100, 30}, std::pair{60, 25}, std::pair{40, 25}, std::pair{30, 20},
                                      std::pair{80, 20}, std::pair{20, 25}, std::pair{45, 25}, std::pair{80, 25}}) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    tmux.Resize(columns, rows);
    // What the screen shows once the run has followed the resize (or a while later).
    // The cursor waits after the blank that ends the prompt.
    const std::string cursor = std::to_string((std::string(kPrompt).size() + 1) % columns) + "\n";
    std::string visible;
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      visible = tmux.JoinedVisible();
      if (i >= 4 && count(visible, "(C)opy") == 1 && tmux.Display("#{cursor_x}") == cursor) break;
    }
    EXPECT_EQ(count(visible, "(C)opy"), 1u) << visible;
    EXPECT_NE(visible.find(std::string("\n") + kPrompt + "\n"), std::string::npos) << visible;
    const std::size_t record = visible.find("A:\\A.TXT");
    ASSERT_NE(record, std::string::npos) << visible;
    EXPECT_NE(visible.substr(record, visible.find('\n', record) - record).find(" A---"), std::string::npos) << visible;
    EXPECT_EQ(tmux.Display("#{cursor_x}"), cursor) << visible;
  }
  // Narrowed while the help is on the alternate screen: the main screen comes back as the
  // new width has it.
  tmux.Keys("F1");
  ASSERT_TRUE(tmux.WaitFor("optionK")) << tmux.Screen();
  tmux.Resize(40, 25);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tmux.Keys("Space");
  for (int i = 0; i < 100 && tmux.Display("#{alternate_on}") != "0\n"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string back;
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    back = tmux.JoinedVisible();
    if (i >= 4 && count(back, "(C)opy") == 1 && tmux.Display("#{cursor_x}") == "13\n") break;
  }
  EXPECT_EQ(count(back, "(C)opy"), 1u) << back;
  EXPECT_NE(back.find(std::string("\n") + kPrompt + "\n"), std::string::npos) << back;
  EXPECT_EQ(tmux.Display("#{cursor_x}"), "13\n") << back;
  tmux.Resize(80, 25);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tmux.Keys("n");
  ASSERT_TRUE(tmux.WaitFor("A:\\B.TXT")) << tmux.Screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string screen = tmux.JoinedScreen();
  std::size_t prompts = 0;
  for (std::size_t at = screen.find(kPrompt); at != std::string::npos; at = screen.find(kPrompt, at + 1)) ++prompts;
  EXPECT_EQ(prompts, 1u) << screen;
  std::istringstream lines(screen);
  int records = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("A:\\", 0) == 0) {
      ++records;
      EXPECT_NE(line.find(" A---"), std::string::npos) << line;
      EXPECT_EQ(line.find("Quit"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(records, 2) << screen;
  tmux.Keys("q");
  ASSERT_TRUE(tmux.WaitFor("DONE-1")) << tmux.Screen();
}

// A bracketed paste (tmux pastes so when the program asks for it) is text: taken whole at
// " copy to > ", its line end does not press Return, and a Q in it stops nothing.
TEST(TerminalTmux, BracketedPasteIsTextAtAPrompt) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  tree.File("a/A.TXT", 5);
  tree.Folder("b");
  Tmux tmux("cd " + tree.Path("a") + " && " +
            VenkoCommand("A=" + tree.Path("a") + ";B=" + tree.Path("b"), "-K '*.TXT'", "legacy"));
  ASSERT_TRUE(tmux.WaitFor("(C)opy,(D)el,e(X)ec")) << tmux.Screen();
  tmux.Keys("c");
  ASSERT_TRUE(tmux.WaitFor(" copy to > ")) << tmux.Screen();
  for (int i = 0; i < 3; ++i) {
    tmux.Keys("BSpace");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ShellOutput("tmux -L " + tmux.Socket() + " -f /dev/null set-buffer -b p 'b:\\QDIR\n'");
  ShellOutput("tmux -L " + tmux.Socket() + " -f /dev/null paste-buffer -p -b p -t s");
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_NE(tmux.Screen().find(" copy to > b:\\QDIR"), std::string::npos) << tmux.Screen();
  EXPECT_EQ(access(tree.Path("b/QDIR").c_str(), F_OK), -1);  // not accepted by the paste
  tmux.Keys("Enter");
  auto copied = [&] {
    return access(tree.Path("b/QDIR/A.TXT").c_str(), F_OK) == 0 || access(tree.Path("b/qdir/A.TXT").c_str(), F_OK) == 0;
  };
  for (int i = 0; i < 100 && !copied(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(copied()) << tmux.Screen();
  tmux.Keys("q");
  EXPECT_TRUE(tmux.WaitFor("DONE-")) << tmux.Screen();
}

}  // namespace
}  // namespace venko::testing
