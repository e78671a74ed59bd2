// The system calls of the built finder's walk, seen with strace: one stat for each file it
// reports, none for an entry that the patterns reject, whether the folders are read ahead or
// not. A link is looked at once to tell a file from a folder; that look gives the file's
// details too.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/temp_tree.h"
#include "support/venko_run.h"

namespace venko::testing {
namespace {

// The stat calls in an strace log (the calls of every thread, each on a line of its own).
int StatCalls(const std::string& log) {
  static const std::regex kStat(R"(^\d+ +(newfstatat|fstatat64|fstat|fstat64|stat|stat64|lstat|lstat64|statx)\()");
  std::ifstream in(log);
  int count = 0;
  for (std::string line; std::getline(in, line);) count += std::regex_search(line, kStat);
  return count;
}

struct Traced {
  int stats = 0;
  int reported = 0;  // lines that begin with a path
};

Traced TraceRun(const TempTree& drive, const TempTree& logs, const std::vector<std::string>& arguments,
                const std::string& threads) {
  const std::string log = logs.Path("strace.log");
  std::vector<std::string> traced = {"-f", "-qq", "-e", "trace=/stat", "-o", log, VENKO_BINARY};
  traced.insert(traced.end(), arguments.begin(), arguments.end());
  // The leak check of a sanitized build cannot run under a tracer.
  ProcessOptions options = OnDrive(drive, traced, {"VENKO_THREADS=" + threads, "ASAN_OPTIONS=detect_leaks=0"});
  ProcessResult r = RunProcess("/usr/bin/strace", options);
  EXPECT_EQ(r.status, 0) << r.err;
  Traced t;
  t.stats = StatCalls(log);
  for (const std::string& line : Lines(r.out)) t.reported += line.rfind("A:\\", 0) == 0;
  return t;
}

TEST(SystemCallsProgram, OneStatPerReportedFileAndNoneForARejectedEntry) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  TempTree tree;
  for (int i = 0; i < 6; ++i) {
    tree.File("SRC/MAIN" + std::to_string(i) + ".C", 10 + i);
    tree.File("SRC/NOTE" + std::to_string(i) + ".TXT", 3);
    tree.File("DOC/DEEP/long_name_" + std::to_string(i) + ".txt", 5);
  }
  tree.File("DOC/DEEP/util.c", 8);
  ASSERT_EQ(symlink("../SRC/MAIN0.C", tree.Path("DOC/LINK.C").c_str()), 0);
  ASSERT_EQ(symlink("../SRC/NOTE0.TXT", tree.Path("DOC/LINK.TXT").c_str()), 0);
  ASSERT_EQ(symlink("../SRC", tree.Path("DOC/FOLDER").c_str()), 0);  // not listed: no walk loops
  TempTree empty;
  TempTree logs;
  const int kLinks = 3;  // each looked at once, whether it is reported or not
  struct Case {
    std::vector<std::string> arguments;
    int reported;
  } cases[] = {
      {{"-O", "*.C"}, 6 + 1 + 1},         // MAIN?.C, util.c and the link to MAIN0.C
      {{"*.C"}, 6 + 1 + 1},
      {{"*.*"}, 6 * 3 + 1 + 2},           // every file and both links to files
      {{"-O", "NOTHING.XYZ"}, 0},
  };
  for (const std::string threads : {"0", "2"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "VENKO_THREADS=" << threads << " " << c.arguments.back());
      const Traced start = TraceRun(empty, logs, c.arguments, threads);
      const Traced walk = TraceRun(tree, logs, c.arguments, threads);
      EXPECT_EQ(walk.reported, c.reported);
      // A reported link's look is its one stat; the others' looks come on top.
      const int linksNotReported = kLinks - (c.arguments.back() == "*.*" ? 2 : c.reported > 0 ? 1 : 0);
      EXPECT_EQ(walk.stats - start.stats, walk.reported + linksNotReported);
    }
  }
}

}  // namespace
}  // namespace venko::testing
