// The continuous modes of the built finder, customized by the built customizer with a
// registered command for SHIFT+X and for packing: started by keys from a pipe and typed in
// tmux on a terminal without key releases, with fast and slow commands, every mode acts on
// every file; a file whose directory DOS cannot make current is passed by and the run ends
// by itself.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/temp_tree.h"
#include "support/venko_run.h"

namespace venko::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kNames = {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"};

// A customized copy of the finder beside a folder `work` that is drive A (and `out`, drive
// B); `mark` records every file a command ran on as NAME.run beside it, after MARK_DELAY
// seconds.
class ContinuousRun {
 public:
  ContinuousRun() {
    tree.Folder("bin");
    tree.Folder("work");
    tree.Folder("out");
    std::ofstream(tree.Path("bin/mark")) << "#!/bin/sh\nsleep \"${MARK_DELAY:-0}\"\ntouch \"$1.run\"\n";
    chmod(tree.Path("bin/mark").c_str(), 0755);
    finder = CopyOfFinder(tree);
    std::ofstream(tree.Path("Venko2.cfg")) << "command [a] {\n*.TXT = mark $f\n}\ncommand [b] {\n*.* = mark $f\n}\n";
    ProcessOptions options;
    options.workingFolder = tree.Root();
    ventun = RunProcess(VENTUN_BINARY, options);
  }
  std::vector<std::string> Environment(const std::string& delay) const {
    return {"LC_ALL=C.UTF-8", "TZ=UTC", "PATH=" + tree.Path("bin") + ":/usr/bin:/bin", "MARK_DELAY=" + delay,
            "VENKO_DRIVES=A=" + tree.Path("work") + ";B=" + tree.Path("out")};
  }
  // The run with keys from a pipe; a run still going after 60 s is ended (status 124).
  ProcessResult Piped(const std::string& keys, const std::string& delay = "0") const {
    ProcessOptions options;
    options.arguments = {"60", finder, "-K", "*.TXT"};
    options.environment = Environment(delay);
    options.workingFolder = tree.Path("work");
    options.input = keys;
    return RunProcess("/usr/bin/timeout", options);
  }
  // The files of a folder below `work` that a command ran on.
  std::vector<std::string> Marked(const std::vector<std::string>& names, const std::string& folder = "") const {
    std::vector<std::string> marked;
    for (const std::string& name : names) {
      if (fs::exists(tree.Path("work/" + folder + name + ".run"))) marked.push_back(name);
    }
    return marked;
  }
  void Files(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      tree.Write("work/" + name, "new " + name);
      tree.Write("out/" + name, "old", UtcTime(1990, 1, 1));
    }
  }

  TempTree tree;
  std::string finder;
  ProcessResult ventun;
};

// Keys that replace the copy destination's default with B:\.
const std::string kToDriveB = std::string(8, '\b') + "b:\\\r";

struct ModeCase {
  const char* name;
  std::string keys;
  bool marks;          // a command runs on every file (else: deletes or copies them)
  const char* prompt;  // what the first key asks (keys typed before it would be flushed)
};

std::vector<ModeCase> ModeCases() {
  return {
      {"SHIFT+D then Y", "DY", false, "Delete (Y/N/cAncel)"},
      {"SHIFT+C, O at the same name", "C" + kToDriveB + "O", false, " copy to >"},
      {"SHIFT+X", "X", true, ""},
      {"SHIFT+B", "B\r", true, " Pack to >"},
      {"vertical bar", "|mark $f #k\r", true, " Command >"},
  };
}

void ExpectEveryFileTaken(const ContinuousRun& run, const ModeCase& c, const std::vector<std::string>& names) {
  if (c.marks) {
    EXPECT_EQ(run.Marked(names), names);
  } else if (c.keys[0] == 'D') {
    for (const std::string& name : names) EXPECT_FALSE(fs::exists(run.tree.Path("work/" + name))) << name;
  } else {
    for (const std::string& name : names) EXPECT_EQ(run.tree.Read("out/" + name), "new " + name) << name;
  }
}

TEST(ContinuousModesProgram, PipedKeysTakeEveryFileWithFastAndSlowCommands) {
  for (const char* delay : {"0", "0.8"}) {
    for (const ModeCase& c : ModeCases()) {
      if (std::string(delay) != "0" && !c.marks) continue;
      SCOPED_TRACE(std::string(c.name) + ", command of " + delay + " s");
      ContinuousRun run;
      ASSERT_EQ(run.ventun.status, 0) << run.ventun.out << run.ventun.err;
      const std::vector<std::string> names(kNames.begin(), kNames.begin() + (std::string(delay) == "0" ? 5 : 3));
      run.Files(names);
      ProcessResult r = run.Piped(c.keys, delay);
      EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << r.out;
      ExpectEveryFileTaken(run, c, names);
    }
  }
}

// A directory deeper than DOS keeps as current: the action frame cannot take its file. Every
// continuous mode passes it by with a beep, offers the files after it, and the run ends.
TEST(ContinuousModesProgram, AFileInADirectoryTooDeepIsPassedByInEveryMode) {
  const std::string deep = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/HHHHHHHH";
  for (const ModeCase& c : ModeCases()) {
    if (c.keys[0] == 'D') continue;  // the delete needs no current directory
    SCOPED_TRACE(c.name);
    ContinuousRun run;
    ASSERT_EQ(run.ventun.status, 0) << run.ventun.out << run.ventun.err;
    run.Files({"A.TXT", deep + "/Z.TXT", "ZZ/Y.TXT"});
    const auto start = std::chrono::steady_clock::now();
    ProcessResult r = run.Piped(c.keys);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << r.out;
    if (c.marks) {
      EXPECT_EQ(run.Marked({"A.TXT"}), std::vector<std::string>{"A.TXT"});
      EXPECT_EQ(run.Marked({"Y.TXT"}, "ZZ/"), std::vector<std::string>{"Y.TXT"});
      EXPECT_TRUE(run.Marked({"Z.TXT"}, deep + "/").empty());
    } else {
      EXPECT_EQ(run.tree.Read("out/A.TXT"), "new A.TXT");
      EXPECT_EQ(run.tree.Read("out/Y.TXT"), "new ZZ/Y.TXT");
      EXPECT_FALSE(fs::exists(run.tree.Path("out/Z.TXT")));
    }
  }
}

// The customized finder under -K in a tmux session of its own.
class TmuxRun {
 public:
  TmuxRun(const ContinuousRun& run, const std::string& delay, const std::string& keyboard)
      : tmux_("tmux -L venko-modes-" + std::to_string(getpid()) + "-" + std::to_string(++instances_) + " -f /dev/null ") {
    std::string command = "cd " + run.tree.Path("work") + " && env";
    for (const std::string& e : run.Environment(delay)) command += " '" + e + "'";
    command += " VENKO_KEYBOARD=" + keyboard + " " + run.finder + " -K '*.TXT'; echo DONE-$?; sleep 60";
    std::string quoted = "'";
    for (char ch : command) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    ShellOutput(tmux_ + "new-session -d -x 80 -y 25 -s s " + quoted + "'");
  }
  ~TmuxRun() { ShellOutput(tmux_ + "kill-server 2>/dev/null"); }
  std::string Screen() const { return ShellOutput(tmux_ + "capture-pane -p -t s"); }
  bool WaitFor(const std::string& text, int seconds) const {
    for (int i = 0; i < seconds * 20; ++i) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Bytes as the terminal would send them for a key, in hexadecimal ("1b 5b 75").
  void Send(const std::string& hex) const { ShellOutput(tmux_ + "send-keys -t s -H " + hex); }
  void Type(char key) const {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(key == '\b' ? 0x7f : key));
    Send(hex);
  }

 private:
  static inline int instances_ = 0;
  std::string tmux_;
};

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// tmux on a terminal without key releases: an upper-case key counts as SHIFT held for a
// while after it is typed, but not once the menu has read it.
TEST(ContinuousModesProgram, KeysTypedInTmuxTakeEveryFileWithFastAndSlowCommands) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const std::vector<std::string> names = {"A.TXT", "B.TXT", "C.TXT"};
  for (const char* delay : {"0", "0.8"}) {
    for (const ModeCase& c : ModeCases()) {
      if (std::string(delay) != "0" && !c.marks) continue;
      SCOPED_TRACE(std::string(c.name) + ", command of " + delay + " s");
      ContinuousRun run;
      ASSERT_EQ(run.ventun.status, 0) << run.ventun.out << run.ventun.err;
      run.Files(names);
      TmuxRun tmux(run, delay, "legacy");
      ASSERT_TRUE(tmux.WaitFor("(C)opy,(D)el", 10)) << tmux.Screen();
      // Each key on its own, as typed; the same-name question is answered once it is asked.
      for (std::size_t i = 0; i < c.keys.size(); ++i) {
        const char key = c.keys[i];
        if (i == 1) {
          ASSERT_TRUE(tmux.WaitFor(c.prompt, 10)) << tmux.Screen();
        }
        if (key == 'O') {
          ASSERT_TRUE(tmux.WaitFor("Update,Overwrite", 10)) << tmux.Screen();
        }
        tmux.Type(key);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
      }
      ASSERT_TRUE(tmux.WaitFor("DONE-", 40)) << tmux.Screen();
      EXPECT_NE(tmux.Screen().find("DONE-0"), std::string::npos) << tmux.Screen();
      ExpectEveryFileTaken(run, c, names);
    }
  }
}

// With the kitty protocol SHIFT is really held: held as the SHIFT+X command ends, it ends the
// continuous mode and the prompt comes back for the same file, as it always did.
TEST(ContinuousModesProgram, ShiftHeldDownAsTheCommandEndsEndsTheMode) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  ContinuousRun run;
  ASSERT_EQ(run.ventun.status, 0) << run.ventun.out << run.ventun.err;
  run.Files({"A.TXT", "B.TXT", "C.TXT"});
  TmuxRun tmux(run, "0.5", "kitty");
  ASSERT_TRUE(tmux.WaitFor("(C)opy,(D)el", 10)) << tmux.Screen();
  tmux.Send("1b 5b 35 37 34 34 31 3b 32 75");  // SHIFT pressed: CSI 57441;2u
  tmux.Send("1b 5b 31 32 30 3b 32 75");        // x with SHIFT: CSI 120;2u
  tmux.Send("1b 5b 31 32 30 3b 32 3a 33 75");  // x released: CSI 120;2:3u
  for (int i = 0; i < 100 && run.Marked({"A.TXT"}).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Still held well after the command has ended, then let go.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  tmux.Send("1b 5b 35 37 34 34 31 3b 31 3a 33 75");  // SHIFT released: CSI 57441;1:3u
  ASSERT_TRUE(tmux.WaitFor("(C)opy,(D)el", 10)) << tmux.Screen();
  tmux.Send("1b 5b 31 31 33 75");  // q
  ASSERT_TRUE(tmux.WaitFor("DONE-", 10)) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("DONE-1"), std::string::npos) << tmux.Screen();
  EXPECT_EQ(run.Marked({"A.TXT", "B.TXT", "C.TXT"}), std::vector<std::string>{"A.TXT"});
}

}  // namespace
}  // namespace venko::testing
