// The finder on a pseudo-terminal that records every byte: the background tint, the modes
// it pushes and pops, and the terminal given back on every exit path.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/custom_block.h"
#include "support/pty_process.h"
#include "support/temp_tree.h"

namespace venko::testing {
namespace {

// "ドライブ待機中": the floppy-repeat run waits for its disk to change.
const std::string kWaiting = "\xe3\x83\x89\xe3\x83\xa9\xe3\x82\xa4\xe3\x83\x96\xe5\xbe\x85\xe6\xa9\x9f\xe4\xb8\xad";
// "終了します."
const std::string kQuitting = "\xe7\xb5\x82\xe4\xba\x86\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x99.";

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// What the terminal shows of its output: escape sequences (CSI, OSC) and cursor moves taken out,
// a NEL kept as the line end it is.
std::string WithoutEscapes(const std::string& out) {
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\x1b') {
      text.push_back(out[i]);
      continue;
    }
    if (i + 1 < out.size() && out[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7e)) ++j;
      i = j;
    } else if (i + 1 < out.size() && out[i + 1] == ']') {
      std::size_t j = out.find("\x1b\\", i);
      const std::size_t bell = out.find('\a', i);
      if (bell < j) j = bell - 1;
      i = j == std::string::npos ? out.size() : j + 1;
    } else if (i + 1 < out.size() && out[i + 1] == 'E') {
      text.push_back('\n');  // NEL: the renderer's line end
      ++i;
    } else {
      ++i;
    }
  }
  return text;
}

// A tree with a file, and the arguments of a run that waits on floppy B until stopped.
struct WaitingRun {
  TempTree tree;
  PtyOptions options;
  WaitingRun() {
    tree.File("disk/A.TXT");
    options.environment.push_back("VENKO_DRIVES=A=" + tree.Root() + ";B=fdd:" + tree.Path("disk"));
    options.arguments = {"-R", "b:", "*.TXT"};
  }
};

PtyOptions OneRun(const TempTree& tree, std::vector<std::string> arguments) {
  PtyOptions options;
  options.environment.push_back("VENKO_DRIVES=A=" + tree.Root());
  options.arguments = std::move(arguments);
  return options;
}

void ExpectGivenBack(const PtyProcess& run) {
  EXPECT_TRUE(PtyProcess::SameModes(run.ModesNow(), run.ModesBefore())) << "termios not restored";
  EXPECT_TRUE(run.CursorVisible());
}

TEST(TerminalPty, TintFadesInAndOutAndGivesTheQueriedColourBack) {
  TempTree tree;
  tree.File("A.TXT");
  PtyOptions options = OneRun(tree, {"*.TXT"});
  options.answerBackground = "rgb:1234/5678/9abc";
  PtyProcess run(VENKO_BINARY, options);
  ASSERT_EQ(run.Wait(), 0) << run.Output();
  const std::string& out = run.Output();
  // Intensities 0..15 scaled to 0..255: i * 17.
  std::size_t at = out.find("\x1b]11;?\a");
  ASSERT_NE(at, std::string::npos);
  for (const char* step : {"11/00/11", "22/11/22", "33/22/33", "44/33/44", "55/44/55", "66/55/66", "77/66/77",
                           "88/77/88", "66/66/66", "55/55/55", "44/44/44", "33/33/33", "22/22/22", "11/11/11",
                           "00/00/00"}) {
    at = out.find("\x1b]11;rgb:" + std::string(step) + "\x1b\\", at);
    ASSERT_NE(at, std::string::npos) << step;
  }
  EXPECT_NE(out.find("\x1b]11;rgb:1234/5678/9abc\x1b\\", at), std::string::npos);
  EXPECT_EQ(Count(out, "\x1b]11;rgb:1234/5678/9abc"), 1u);
  EXPECT_EQ(out.find("\x1b]111"), std::string::npos);
  ExpectGivenBack(run);
}

TEST(TerminalPty, TintWithoutAnAnswerEndsWithTheTerminalsDefault) {
  TempTree tree;
  PtyOptions options = OneRun(tree, {"*.TXT"});
  PtyProcess run(VENKO_BINARY, options);
  ASSERT_EQ(run.Wait(), 0) << run.Output();
  EXPECT_EQ(Count(run.Output(), "\x1b]111\x1b\\"), 1u);
  EXPECT_LT(run.Output().rfind("\x1b]11;rgb:00/00/00"), run.Output().rfind("\x1b]111"));
}

TEST(TerminalPty, NoTintNoQueryWithOptionGOrWithoutColours) {
  TempTree tree;
  tree.File("A.TXT");
  for (const bool noColour : {false, true}) {
    SCOPED_TRACE(noColour);
    PtyOptions options = OneRun(tree, {noColour ? "*.TXT" : "-G", "*.TXT"});
    if (noColour) options.environment.push_back("NO_COLOR=");
    options.answerBackground = "rgb:1234/5678/9abc";
    PtyProcess run(VENKO_BINARY, options);
    ASSERT_EQ(run.Wait(), 0) << run.Output();
    EXPECT_EQ(run.Output().find("\x1b]11"), std::string::npos);
    EXPECT_EQ(run.Output().find("\x1b]111"), std::string::npos);
    // NO_COLOR: no colour in any SGR.
    if (noColour) {
      EXPECT_EQ(run.Output().find("\x1b[0;3"), std::string::npos) << run.Output();
    }
    ExpectGivenBack(run);
  }
}

TEST(TerminalPty, DumbTerminalGetsPlainLines) {
  TempTree tree;
  tree.File("A.TXT");
  for (const char* term : {static_cast<const char*>("TERM=dumb"), static_cast<const char*>(nullptr)}) {
    PtyOptions options = OneRun(tree, {"*.TXT"});
    options.environment.erase(options.environment.begin() + 2);  // TERM
    if (term) options.environment.push_back(term);
    PtyProcess run(VENKO_BINARY, options);
    ASSERT_EQ(run.Wait(), 0) << run.Output();
    EXPECT_EQ(run.Output().find('\x1b'), std::string::npos) << run.Output();
    EXPECT_NE(run.Output().find("A:\\A.TXT"), std::string::npos);
    ExpectGivenBack(run);
  }
}

TEST(TerminalPty, SynchronizedOutputWhereTheTerminalKnowsIt) {
  TempTree tree;
  tree.File("A.TXT");
  for (const bool known : {false, true}) {
    PtyOptions options = OneRun(tree, {"*.TXT"});
    options.answerSynchronizedOutput = known;
    PtyProcess run(VENKO_BINARY, options);
    ASSERT_EQ(run.Wait(), 0) << run.Output();
    EXPECT_EQ(run.Output().find("\x1b[?2026h") != std::string::npos, known);
    EXPECT_EQ(Count(run.Output(), "\x1b[?2026h"), Count(run.Output(), "\x1b[?2026l") - (known ? 1 : 0));
  }
}

// The kitty flags are pushed once where the terminal answers the query or VENKO_KEYBOARD says
// kitty, and popped once at the end.
TEST(TerminalPty, KeyboardProtocolPushedOnceAndPoppedOnce) {
  TempTree tree;
  tree.File("A.TXT");
  struct Case {
    const char* keyboard;
    bool answers;
    bool pushed;
  };
  for (const Case& c : {Case{"auto", true, true}, Case{"auto", false, false}, Case{"kitty", false, true},
                        Case{"legacy", true, false}}) {
    SCOPED_TRACE(std::string(c.keyboard) + (c.answers ? " answered" : ""));
    PtyOptions options = OneRun(tree, {"*.TXT"});
    options.environment.push_back(std::string("VENKO_KEYBOARD=") + c.keyboard);
    options.answerKeyboardProtocol = c.answers;
    PtyProcess run(VENKO_BINARY, options);
    ASSERT_EQ(run.Wait(), 0) << run.Output();
    EXPECT_EQ(Count(run.Output(), "\x1b[?u"), std::string(c.keyboard) == "auto" ? 1u : 0u);
    EXPECT_EQ(Count(run.Output(), "\x1b[>27u"), c.pushed ? 1u : 0u);
    EXPECT_EQ(Count(run.Output(), "\x1b[<u"), c.pushed ? 1u : 0u);
    if (c.pushed) {
      EXPECT_LT(run.Output().find("\x1b[>27u"), run.Output().find("\x1b[<u"));
    }
    ExpectGivenBack(run);
  }
}

TEST(TerminalPty, EveryExitGivesTheTerminalBack) {
  TempTree tree;
  tree.File("A.TXT");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
  };
  for (const Case& c : {Case{"normal end", {"*.TXT"}, 0}, Case{"usage", {}, 1}, Case{"refusal", {"-K", "-F", "*.TXT"}, 1},
                        Case{"bad option", {"-Z9", "*.TXT"}, -2}}) {
    SCOPED_TRACE(c.name);
    PtyProcess run(VENKO_BINARY, OneRun(tree, c.arguments));
    const int status = run.Wait();
    if (c.status >= 0) {
      EXPECT_EQ(status, c.status) << run.Output();
    }
    EXPECT_GE(status, 0);
    ExpectGivenBack(run);
  }
}

TEST(TerminalPty, SignalsDuringAWaitGiveTheTerminalBack) {
  for (const int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    WaitingRun waiting;
    PtyProcess run(VENKO_BINARY, waiting.options);
    ASSERT_TRUE(run.WaitFor(kWaiting)) << run.Output();
    EXPECT_FALSE(PtyProcess::SameModes(run.ModesNow(), run.ModesBefore()));
    run.Signal(signal);
    EXPECT_EQ(run.Wait(), 128 + signal);
    ExpectGivenBack(run);
    // The shell's message after the signal starts on a fresh line: the last text written is
    // followed by a line end.
    const std::string visible = WithoutEscapes(run.Output());
    const std::size_t last = visible.find_last_not_of("\r\n ");
    ASSERT_NE(last, std::string::npos);
    EXPECT_NE(visible.find('\n', last), std::string::npos) << visible.substr(last > 60 ? last - 60 : 0);
  }
}

// Every mode the run put on is undone after its last use: the kitty flags popped, focus
// reports off, the main screen back, and the background colour the terminal answered given
// back when a tint was written.
void ExpectModesUndone(const std::string& out, const std::string& answeredColour) {
  EXPECT_EQ(Count(out, "\x1b[>27u"), Count(out, "\x1b[<u"));
  if (out.find("\x1b[?1004h") != std::string::npos) {
    EXPECT_NE(out.rfind("\x1b[?1004l"), std::string::npos);
    EXPECT_LT(out.rfind("\x1b[?1004h"), out.rfind("\x1b[?1004l"));
  }
  if (out.find("\x1b[?1049h") != std::string::npos) {
    EXPECT_NE(out.rfind("\x1b[?1049l"), std::string::npos);
    EXPECT_LT(out.rfind("\x1b[?1049h"), out.rfind("\x1b[?1049l"));
  }
  const std::size_t lastColour = out.rfind("\x1b]11;rgb:");
  if (lastColour != std::string::npos) {
    const std::string answered = "\x1b]11;rgb:" + answeredColour;
    EXPECT_EQ(out.compare(lastColour, answered.size(), answered), 0)
        << out.substr(lastColour, 40);
  }
}

// Every signal that would end the process ends it only after the terminal is given back
// (termios, cursor, kitty flags, focus reports, background colour), and ends it by that
// signal, during a wait and during a busy listing.
TEST(TerminalPty, EveryEndingSignalGivesTheTerminalBackFirst) {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);  // SIGTRAP and SIGSYS would leave a core file
  TempTree tree;
  for (int i = 0; i < 20000; ++i) tree.File("F" + std::to_string(i) + ".TXT");
  struct Case {
    int signal;
    bool busy;
  };
  const std::vector<Case> cases = {{SIGUSR1, false}, {SIGUSR2, false},  {SIGXCPU, false}, {SIGVTALRM, false},
                                   {SIGPROF, false}, {SIGTRAP, false},  {SIGSYS, false},  {SIGPIPE, false},
                                   {SIGALRM, false}, {SIGPWR, false},   {SIGRTMIN + 1, false},
                                   {SIGUSR1, true},  {SIGPIPE, true},   {SIGTRAP, true}};
  for (const auto [signal, busy] : cases) {
    {
      SCOPED_TRACE(std::string(busy ? "busy " : "waiting ") + std::to_string(signal));
      WaitingRun waiting;
      PtyOptions options = busy ? OneRun(tree, {"*.TXT"}) : waiting.options;
      options.environment.push_back("VENKO_KEYBOARD=kitty");
      options.answerBackground = "rgb:1234/5678/9abc";
      // A slow terminal keeps the listing busy while the signal comes.
      if (busy) options.readBytesPerSecond = 1'000'000;
      PtyProcess run(VENKO_BINARY, options);
      ASSERT_TRUE(run.WaitFor(busy ? "A:\\F" : kWaiting)) << run.Output();
      if (busy) run.Pump(200);
      EXPECT_FALSE(PtyProcess::SameModes(run.ModesNow(), run.ModesBefore()));
      run.Signal(signal);
      EXPECT_EQ(run.Wait(), 128 + signal);
      ExpectGivenBack(run);
      ExpectModesUndone(run.Output(), "1234/5678/9abc");
      if (!busy) {
        EXPECT_NE(run.Output().find("\x1b[>27u"), std::string::npos);
      }
    }
  }
}

// A terminal slower than the listing never keeps STOP or Q from the run: Ctrl-C, or a short
// kitty tap of Q, ends it in order (the summary, status 1) long before the output it would
// still have written could have reached the terminal.
TEST(TerminalPty, StopReachesARunThatOutpacesTheTerminal) {
  TempTree tree;
  for (int i = 0; i < 20000; ++i) tree.File("F" + std::to_string(100000 + i) + ".TXT");
  std::string drives;
  for (char drive = 'A'; drive <= 'L'; ++drive) drives += std::string(1, drive) + "=" + tree.Root() + ";";
  struct Case {
    const char* name;
    long bytesPerSecond;
    bool kitty;
  };
  for (const Case& c : {Case{"Ctrl-C at 2 MB/s", 2'000'000, false}, Case{"Ctrl-C at 4 MB/s", 4'000'000, false},
                        Case{"kitty Q tap at 2 MB/s", 2'000'000, true},
                        Case{"kitty Q tap at 4 MB/s", 4'000'000, true}}) {
    SCOPED_TRACE(c.name);
    PtyOptions options;
    options.environment.push_back("VENKO_DRIVES=" + drives);
    options.environment.push_back(std::string("VENKO_KEYBOARD=") + (c.kitty ? "kitty" : "legacy"));
    options.arguments = {"-M", "*.*"};
    options.readBytesPerSecond = c.bytesPerSecond;
    PtyProcess run(VENKO_BINARY, options);
    ASSERT_TRUE(run.WaitFor(":\\F1")) << run.Output();
    run.Pump(700);
    const std::size_t before = run.Output().size();
    const auto start = std::chrono::steady_clock::now();
    if (c.kitty) {
      run.Type("\x1b[113u");  // Q pressed ...
      run.Pump(100);
      run.Type("\x1b[113;1:3u");  // ... and released 100 ms later
    } else {
      run.Type("\x03");
    }
    EXPECT_EQ(run.Wait(), 1);
    const auto took = std::chrono::steady_clock::now() - start;
    // 240,000 rows (over 16 MB) would take seconds more at these speeds; the stop takes a
    // fraction of that, with room for a loaded machine.
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    EXPECT_LT(run.Output().size() - before, 2'000'000u);
    const std::string tail = WithoutEscapes(run.Output().substr(before));
    EXPECT_NE(tail.find(kQuitting), std::string::npos) << tail.substr(tail.size() > 2000 ? tail.size() - 2000 : 0);
    ExpectGivenBack(run);
  }
}

// On a slow terminal too the stop drops what the terminal has not taken: the run ends in order
// (the summary, status 1) having written a small part of what was left, also when the key
// comes as the terminal makes room.
TEST(TerminalPty, StopOnASlowTerminalDropsWhatIsLeft) {
  TempTree tree;
  for (int i = 0; i < 20000; ++i) tree.File("F" + std::to_string(100000 + i) + ".TXT");
  std::string drives;
  for (char drive = 'A'; drive <= 'D'; ++drive) drives += std::string(1, drive) + "=" + tree.Root() + ";";
  for (const long bytesPerSecond : {100'000L, 400'000L}) {
    SCOPED_TRACE(bytesPerSecond);
    PtyOptions options;
    options.environment.push_back("VENKO_DRIVES=" + drives);
    options.environment.push_back("VENKO_KEYBOARD=legacy");
    options.arguments = {"-M", "*.*"};
    options.readBytesPerSecond = bytesPerSecond;
    PtyProcess run(VENKO_BINARY, options);
    ASSERT_TRUE(run.WaitFor(":\\F1")) << run.Output();
    run.Pump(1000);
    const std::size_t before = run.Output().size();
    run.Type("\x03");
    EXPECT_EQ(run.Wait(20000), 1);
    // 80,000 rows are over 6 MB; what follows the stop is the terminal's buffer, the piece
    // under way and the final screen.
    EXPECT_LT(run.Output().size() - before, 300'000u);
    const std::string tail = WithoutEscapes(run.Output().substr(before));
    EXPECT_NE(tail.find(kQuitting), std::string::npos) << tail.substr(tail.size() > 2000 ? tail.size() - 2000 : 0);
    EXPECT_NE(tail.find("個のファイルが検索されました."), std::string::npos);
    ExpectGivenBack(run);
  }
}

// Even a terminal that takes no output at all (stalled) keeps no key from the run: Ctrl-C
// ends it in order, and the last output waits only a moment for the terminal.
TEST(TerminalPty, StopReachesARunWhoseTerminalTakesNothing) {
  TempTree tree;
  for (int i = 0; i < 3000; ++i) tree.File("F" + std::to_string(i) + ".TXT");
  PtyOptions options = OneRun(tree, {"*.TXT"});
  options.stallOutput = true;
  PtyProcess run(VENKO_BINARY, options);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const auto start = std::chrono::steady_clock::now();
  run.Type("\x03");
  EXPECT_EQ(run.Wait(12000), 1);
  // A stalled terminal answers no query either: the end waits for the answers (3 s after
  // the question) and a moment for the last output; without the stop it would never end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(8000));
  ExpectGivenBack(run);
}

// SIGINT from outside is the STOP key: the run stops in order.
TEST(TerminalPty, BreakFromOutsideStopsInOrder) {
  WaitingRun waiting;
  PtyProcess run(VENKO_BINARY, waiting.options);
  ASSERT_TRUE(run.WaitFor(kWaiting)) << run.Output();
  run.Signal(SIGINT);
  EXPECT_EQ(run.Wait(), 1);
  EXPECT_NE(run.Output().find(kQuitting), std::string::npos);
  ExpectGivenBack(run);
}

TEST(TerminalPty, StopAndContinueLeaveAndEnterAgain) {
  WaitingRun waiting;
  PtyProcess run(VENKO_BINARY, waiting.options);
  ASSERT_TRUE(run.WaitFor(kWaiting)) << run.Output();
  const termios program = run.ModesNow();
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed);
    // Ctrl-Z typed suspends as in any terminal program; SIGTSTP from outside as well.
    if (typed) {
      run.Type("\x1a");
    } else {
      run.Signal(SIGTSTP);
    }
    ASSERT_TRUE(run.WaitStopped());
    ExpectGivenBack(run);
    const std::size_t before = run.Output().size();
    run.Signal(SIGCONT);
    ASSERT_TRUE(run.WaitFor(kWaiting, 5000, before)) << "no redraw";
    EXPECT_TRUE(PtyProcess::SameModes(run.ModesNow(), program));
  }
  run.Type("\x03");  // Ctrl-C: STOP
  EXPECT_EQ(run.Wait(), 1);
  EXPECT_NE(run.Output().find(kQuitting), std::string::npos);
  ExpectGivenBack(run);
}

// In the kitty protocol Ctrl-Z is a key, not a signal: it suspends all the same, with the
// protocol popped while stopped and pushed again after.
TEST(TerminalPty, KittyCtrlZSuspends) {
  WaitingRun waiting;
  waiting.options.environment.push_back("VENKO_KEYBOARD=kitty");
  PtyProcess run(VENKO_BINARY, waiting.options);
  ASSERT_TRUE(run.WaitFor(kWaiting)) << run.Output();
  run.Type("\x1b[122;5u");
  ASSERT_TRUE(run.WaitStopped());
  ExpectGivenBack(run);
  EXPECT_EQ(Count(run.Output(), "\x1b[<u"), 1u);
  run.Signal(SIGCONT);
  ASSERT_TRUE(run.WaitFor("\x1b[>27u", 5000, run.Output().rfind("\x1b[<u")));
  run.Type("\x1b[99;5u");  // Ctrl-C
  EXPECT_EQ(run.Wait(), 1);
  EXPECT_EQ(Count(run.Output(), "\x1b[>27u"), Count(run.Output(), "\x1b[<u"));
  ExpectGivenBack(run);
}

// Under `script -qc` the process group is orphaned: a stop signal cannot stop it, and the
// program's mode is back at once.
TEST(TerminalPty, StopThatCannotHappenKeepsTheProgramsMode) {
  WaitingRun waiting;
  waiting.options.orphaned = true;
  PtyProcess run(VENKO_BINARY, waiting.options);
  ASSERT_TRUE(run.WaitFor(kWaiting)) << run.Output();
  const termios program = run.ModesNow();
  run.Signal(SIGTSTP);
  run.Pump(300);
  EXPECT_TRUE(PtyProcess::SameModes(run.ModesNow(), program));
  run.Type("\x03");
  EXPECT_EQ(run.Wait(), 1);
  ExpectGivenBack(run);
}

TEST(TerminalPty, OutputAloneOnTheTerminalGetsItsCursorBack) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    WaitingRun waiting;
    waiting.options.inputNull = true;
    PtyProcess run(VENKO_BINARY, waiting.options);
    ASSERT_TRUE(run.WaitFor(kWaiting)) << run.Output();
    EXPECT_FALSE(run.CursorVisible());
    run.Signal(signal);
    EXPECT_EQ(run.Wait(), 128 + signal);
    ExpectGivenBack(run);
  }
}

// Keys are read from the terminal whatever standard output is: a typed Ctrl-C stops the
// run, and what it found so far is in the file when a signal ends it.
TEST(TerminalPty, OutputIntoAFileKeepsTheKeysAndWhatWasFound) {
  for (const bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal);
    WaitingRun waiting;
    waiting.options.outputFile = waiting.tree.Path("out.txt");
    PtyProcess run(VENKO_BINARY, waiting.options);
    // The run has found B:\A.TXT and is waiting for the disk to change.
    for (int i = 0; i < 100 && run.ModesNow().c_lflag & ECHO; ++i) run.Pump(20);
    run.Pump(500);
    EXPECT_FALSE(PtyProcess::SameModes(run.ModesNow(), run.ModesBefore()));
    if (bySignal) {
      run.Signal(SIGTERM);
      EXPECT_EQ(run.Wait(), 128 + SIGTERM);
    } else {
      run.Type("\x03");
      EXPECT_EQ(run.Wait(), 1);
    }
    ExpectGivenBack(run);
    std::ifstream file(waiting.options.outputFile);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("B:\\A.TXT"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find('\x1b'), std::string::npos);
  }
}

// Output into a pipe feeds a program that may read the terminal itself (a pager): the
// terminal's modes and keys are left to it; Ctrl-C still stops the run in order.
TEST(TerminalPty, OutputIntoAPipeLeavesTheTerminalToThePipeline) {
  WaitingRun waiting;
  const std::string fifo = waiting.tree.Path("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  waiting.options.outputFile = fifo;
  PtyProcess run(VENKO_BINARY, waiting.options);
  run.Pump(800);
  EXPECT_TRUE(PtyProcess::SameModes(run.ModesNow(), run.ModesBefore()));
  run.Type("\x03");  // the terminal's own Ctrl-C: SIGINT, the STOP key
  EXPECT_EQ(run.Wait(), 1);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(reader);
  EXPECT_NE(text.find(kQuitting), std::string::npos) << text;
  EXPECT_EQ(run.Output().find('\x1b'), std::string::npos) << run.Output();
  ExpectGivenBack(run);
}

// Started in the background, the program leaves the terminal's modes alone (setting them
// would stop it) and asks nothing.
TEST(TerminalPty, BackgroundRunLeavesTheTerminalAlone) {
  TempTree tree;
  tree.File("A.TXT");
  PtyOptions options = OneRun(tree, {"*.TXT"});
  options.foreground = false;
  PtyProcess run(VENKO_BINARY, options);
  EXPECT_EQ(run.Wait(), 0) << run.Output();
  EXPECT_EQ(run.Output().find("\x1b[c"), std::string::npos);
  EXPECT_EQ(run.Output().find("\x1b]11"), std::string::npos);
  EXPECT_NE(run.Output().find("A:\\A.TXT"), std::string::npos);
  ExpectGivenBack(run);
}

// In the background the run reads no key and keeps the terminal's modes; brought to the
// foreground it takes the terminal and its keys.
TEST(TerminalPty, BackgroundRunTakesTheTerminalOnceInTheForeground) {
  WaitingRun waiting;
  waiting.options.foreground = false;
  PtyProcess run(VENKO_BINARY, waiting.options);
  ASSERT_TRUE(run.WaitFor(kWaiting)) << run.Output();
  run.Pump(200);
  EXPECT_TRUE(PtyProcess::SameModes(run.ModesNow(), run.ModesBefore()));
  run.BringToForeground();
  for (int i = 0; i < 50 && PtyProcess::SameModes(run.ModesNow(), run.ModesBefore()); ++i) run.Pump(20);
  EXPECT_FALSE(PtyProcess::SameModes(run.ModesNow(), run.ModesBefore()));
  run.Type("\x03");
  EXPECT_EQ(run.Wait(), 1);
  EXPECT_NE(run.Output().find(kQuitting), std::string::npos);
  ExpectGivenBack(run);
}

// Brought to the foreground, a run started in the background sets the terminal up as a run
// started there does: the keyboard protocol asked for and pushed, the terminal's colour asked
// for before the tint is drawn, and that colour given back at the end.
TEST(TerminalPty, BackgroundRunSetsTheTerminalUpInTheForeground) {
  WaitingRun waiting;
  waiting.options.foreground = false;
  waiting.options.answerKeyboardProtocol = true;
  waiting.options.answerBackground = "rgb:1234/5678/9abc";
  PtyProcess run(VENKO_BINARY, waiting.options);
  ASSERT_TRUE(run.WaitFor(kWaiting)) << run.Output();
  run.Pump(200);
  const std::size_t background = run.Output().size();
  EXPECT_EQ(run.Output().find("\x1b[?u"), std::string::npos);
  EXPECT_EQ(run.Output().find("\x1b]11"), std::string::npos);
  run.BringToForeground();
  ASSERT_TRUE(run.WaitFor("\x1b[>27u", 5000, background)) << run.Output().substr(background);
  const std::string& out = run.Output();
  const std::size_t query = out.find("\x1b[?u", background);
  const std::size_t colour = out.find("\x1b]11;?", background);
  ASSERT_NE(query, std::string::npos);
  ASSERT_NE(colour, std::string::npos);
  EXPECT_LT(query, out.find("\x1b[>27u", background));
  // The colour is asked before any tint goes out.
  EXPECT_LT(colour, out.find("\x1b]11;rgb:", background));
  run.Type("\x1b[99;5u");  // Ctrl-C in the kitty protocol
  EXPECT_EQ(run.Wait(), 1);
  ExpectGivenBack(run);
  ExpectModesUndone(run.Output(), "1234/5678/9abc");
  EXPECT_EQ(run.Output().find("\x1b]111"), std::string::npos);
}

// Answers to the start-up queries that come late (a slow link) are read and dropped before
// the terminal is given back: none is left for the shell. A colour that comes while the tint
// is on is the one given back.
TEST(TerminalPty, LateAnswersNeverReachTheShell) {
  for (const bool waits : {false, true}) {
    SCOPED_TRACE(waits ? "a run that waits" : "a short run");
    TempTree tree;
    tree.File("A.TXT");
    WaitingRun waiting;
    PtyOptions options = waits ? waiting.options : OneRun(tree, {"*.TXT"});
    options.answerKeyboardProtocol = true;
    options.answerBackground = "rgb:1234/5678/9abc";
    options.answerDelayMs = 700;
    PtyProcess run(VENKO_BINARY, options);
    if (waits) {
      ASSERT_TRUE(run.WaitFor(kWaiting)) << run.Output();
      run.Pump(1500);
      run.Type("\x03");
    }
    EXPECT_EQ(run.Wait(), waits ? 1 : 0) << run.Output();
    const std::size_t end = run.Output().size();
    run.Pump(1500);
    EXPECT_EQ(run.PendingInput(), 0);
    // Nothing echoed by the terminal once its modes were back.
    EXPECT_EQ(run.Output().size(), end) << run.Output().substr(end);
    EXPECT_EQ(run.Output().find("62;22c"), std::string::npos);
    ExpectGivenBack(run);
    if (waits) {
      ExpectModesUndone(run.Output(), "1234/5678/9abc");
      EXPECT_EQ(run.Output().find("\x1b]111"), std::string::npos);
    }
  }
}

// Broken and unknown sequences from the terminal are no keys: the run waits on.
TEST(TerminalPty, MalformedSequencesAreNoKeys) {
  for (const char* keyboard : {"legacy", "kitty"}) {
    SCOPED_TRACE(keyboard);
    WaitingRun waiting;
    waiting.options.environment.push_back(std::string("VENKO_KEYBOARD=") + keyboard);
    PtyProcess run(VENKO_BINARY, waiting.options);
    ASSERT_TRUE(run.WaitFor(kWaiting)) << run.Output();
    std::string overlong = "\x1b[";
    for (int i = 0; i < 2000; ++i) overlong += "113;";
    run.Type(overlong + "u");
    run.Type("\x1b[?99;99;99$y\x1b]11;rgb:zz\a\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18Z");
    run.Type("\x1bP+q544e\x1b\\\x1b[99999999999999999999u\x1b[113;5:9u\x1b[");  // the last one cut off
    run.Pump(1200);
    ASSERT_EQ(run.Wait(10), -1) << "the run ended: " << run.Output();
    run.Type("\x03");
    EXPECT_EQ(run.Wait(), 1);
    ExpectGivenBack(run);
  }
}

// A child program gets the terminal as it was before the run (its own modes, no keyboard
// protocol) and writes on the alternate screen while the screen is saved; afterwards the
// program's mode is back and the model is drawn again.
TEST(TerminalPty, ChildProgramGetsTheTerminalsOwnModes) {
  TempTree tree;
  tree.File("A.TXT");
  const std::string probe = tree.Path("probe");
  {
    std::ofstream script(probe);
    script << "#!/bin/sh\nstty -g > " << probe << ".modes\necho CHILD-RAN\n";
  }
  chmod(probe.c_str(), 0755);
  PtyOptions options = OneRun(tree, {"-K", "*.TXT"});
  options.environment.push_back("PAGER=probe");
  options.environment.push_back("VENKO_KEYBOARD=kitty");
  options.environment.push_back("PATH=" + tree.Root() + ":/usr/bin:/bin");
  PtyProcess run(VENKO_BINARY, options);
  ASSERT_TRUE(run.WaitFor("Quit ?")) << run.Output();
  const termios program = run.ModesNow();
  run.Type("p");
  ASSERT_TRUE(run.WaitFor("CHILD-RAN")) << run.Output();
  run.Pump(500);
  std::ifstream modes(probe + ".modes");
  std::string during;
  std::getline(modes, during);
  const std::string& out = run.Output();
  const std::size_t child = out.find("CHILD-RAN");
  EXPECT_LT(out.rfind("\x1b[?1049h", child), child);
  EXPECT_EQ(out.find("\x1b[?1049l", out.rfind("\x1b[?1049h", child)), out.find("\x1b[?1049l", child));
  EXPECT_LT(out.rfind("\x1b[<u", child), child);                 // popped for the child
  EXPECT_NE(out.find("\x1b[>27u", child), std::string::npos);     // pushed again after it
  EXPECT_TRUE(PtyProcess::SameModes(run.ModesNow(), program));
  run.Type("q");
  EXPECT_EQ(run.Wait(), 1);
  ExpectGivenBack(run);
  // What the child saw is what the terminal is given back as: its own modes.
  std::string command = "stty -g -F " + run.TerminalName();
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512] = {};
  if (!fgets(line, sizeof line, pipe)) line[0] = '\0';
  pclose(pipe);
  EXPECT_EQ(during + "\n", std::string(line));
}

// The screen saver darkens the terminal on the alternate screen, with the tint faded out, and a
// key brings the text and the tint back. A copy of the finder customized to a one-second idle
// limit (50 retraces) shows it.
TEST(TerminalPty, ScreenSaverDarkensAndAKeyBringsTheTextBack) {
  TempTree tree;
  tree.File("A.TXT");
  const std::string finder = tree.Path("venko");
  {
    std::ifstream in(VENKO_BINARY, std::ios::binary);
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::optional<std::size_t> at = LocateBlock(file);
    ASSERT_TRUE(at.has_value());
    CustomBlock block;
    std::memcpy(&block, file.data() + *at, kBlockSize);
    block.swait[0] = 1;
    block.swait[1] = 0;
    block.saver[0] = '\0';  // no saver command: the screen is blanked
    std::memcpy(file.data() + *at, &block, kBlockSize);
    std::ofstream out(finder, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  chmod(finder.c_str(), 0755);
  PtyOptions options = OneRun(tree, {"-K", "*.TXT"});
  options.answerBackground = "rgb:0000/0000/0000";
  PtyProcess run(finder, options);
  ASSERT_TRUE(run.WaitFor("Quit ?")) << run.Output();
  const std::size_t prompt = run.Output().find("Quit ?");
  ASSERT_TRUE(run.WaitFor("\x1b[?1049h", 5000, prompt)) << run.Output().substr(prompt);
  const std::size_t dark = run.Output().find("\x1b[?1049h", prompt);
  EXPECT_NE(run.Output().rfind("\x1b]11;rgb:00/00/00", dark), std::string::npos);
  run.Pump(300);
  EXPECT_EQ(run.Output().find("\x1b[?1049l", dark), std::string::npos);  // dark until a key
  run.Type("x");
  ASSERT_TRUE(run.WaitFor("\x1b[?1049l", 5000, dark)) << run.Output().substr(dark);
  const std::size_t light = run.Output().find("\x1b[?1049l", dark);
  EXPECT_TRUE(run.WaitFor("\x1b]11;rgb:88/77/88", 5000, light));
  run.Type("q");
  EXPECT_EQ(run.Wait(), 1);
  ExpectGivenBack(run);
}

// A signal while the screen is saved (the help screen on the alternate screen) gives the
// main screen back, with the output's fresh line below it.
TEST(TerminalPty, SignalOnTheAlternateScreenGivesTheMainScreenBack) {
  TempTree tree;
  tree.File("A.TXT");
  PtyOptions options = OneRun(tree, {"-K", "*.TXT"});
  options.answerBackground = "rgb:1111/2222/3333";
  PtyProcess run(VENKO_BINARY, options);
  ASSERT_TRUE(run.WaitFor("Quit ?")) << run.Output();
  run.Type("\x1bOP");  // F1: HELP
  ASSERT_TRUE(run.WaitFor("\x1b[?1049h", 5000, run.Output().find("Quit ?"))) << run.Output();
  run.Pump(300);
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(), 128 + SIGTERM);
  const std::string& out = run.Output();
  EXPECT_GT(out.rfind("\x1b[?1049l"), out.rfind("\x1b[?1049h"));
  EXPECT_GT(out.rfind("\x1b]11;rgb:1111/2222/3333"), out.rfind("\x1b[?1049h"));
  ExpectGivenBack(run);
}

// What is typed but not taken when the program ends never reaches the shell.
TEST(TerminalPty, PendingInputIsDiscardedAtTheEnd) {
  WaitingRun waiting;
  PtyProcess run(VENKO_BINARY, waiting.options);
  ASSERT_TRUE(run.WaitFor(kWaiting)) << run.Output();
  run.Signal(SIGSTOP);
  run.Type("ls -l\r");
  run.Signal(SIGTERM);
  run.Signal(SIGCONT);
  EXPECT_EQ(run.Wait(), 128 + SIGTERM);
  ExpectGivenBack(run);
  EXPECT_EQ(run.PendingInput(), 0);
}

// A terminal that takes no output does not keep the program alive after SIGTERM.
TEST(TerminalPty, StalledTerminalEndsWithinASecond) {
  TempTree tree;
  for (int i = 0; i < 3000; ++i) tree.File("F" + std::to_string(i) + ".TXT");
  for (const int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    PtyOptions options = OneRun(tree, {"*.TXT"});
    options.stallOutput = true;
    PtyProcess run(VENKO_BINARY, options);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const auto start = std::chrono::steady_clock::now();
    run.Signal(signal);
    EXPECT_EQ(run.Wait(3000), 128 + signal);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));  // a second, and room for a loaded machine
  }
}

}  // namespace
}  // namespace venko::testing
