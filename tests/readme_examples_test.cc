// The README's command lines work when pasted into bash: every pattern, `?` and backslash of
// them is quoted, so that the shell passes it on as typed. (The troubleshooting section shows
// the unquoted forms on purpose; synopses with "..." are no command lines.) Its example session
// is what the finder prints.
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/venko_run.h"

namespace venko::testing {
namespace {

// The first character bash would expand or eat in a command line (a glob character or a
// backslash outside quotes), or npos.
std::size_t FirstUnquotedSpecial(const std::string& line) {
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote == '\'') {
      if (c == '\'') quote = 0;
    } else if (quote == '"') {
      if (c == '\\') ++i;
      if (c == '"') quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '#' && (i == 0 || line[i - 1] == ' ')) {
      return std::string::npos;  // a comment
    } else if (c == '*' || c == '?' || c == '[' || c == '\\') {
      return i;
    }
  }
  return std::string::npos;
}

bool IsCommandLine(const std::string& text) {
  if (text.find("...") != std::string::npos) return false;
  for (const char* program : {"venko ", "ventun ", "scripts/"}) {
    if (text.rfind(program, 0) == 0) return true;
  }
  return false;
}

// The command lines of the README: inline code that starts with a program, and the lines of
// code blocks typed after a "$ " prompt or starting with a program.
struct CommandLine {
  int line;
  std::string text;
};

std::vector<CommandLine> ReadmeCommandLines() {
  std::ifstream in(std::string(VENKO_SOURCE_DIR) + "/README.md");
  std::vector<CommandLine> found;
  std::string line, section;
  bool inBlock = false;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.rfind("```", 0) == 0) {
      inBlock = !inBlock;
      continue;
    }
    if (!inBlock && line.rfind("## ", 0) == 0) section = line;
    if (section == "## Troubleshooting") continue;
    if (inBlock) {
      std::string text = line.rfind("$ ", 0) == 0 ? line.substr(2) : line;
      if (IsCommandLine(text)) found.push_back({number, text});
      continue;
    }
    const bool tableRow = line.rfind("|", 0) == 0;
    for (std::size_t open = line.find('`'); open != std::string::npos; open = line.find('`', open + 1)) {
      const std::size_t close = line.find('`', open + 1);
      if (close == std::string::npos) break;
      std::string text = line.substr(open + 1, close - open - 1);
      if (tableRow) {
        for (std::size_t bar; (bar = text.find("\\|")) != std::string::npos;) text.erase(bar, 1);
      }
      if (IsCommandLine(text)) found.push_back({number, text});
      open = close;
    }
  }
  return found;
}

TEST(ReadmeExamples, EveryCommandLineIsQuotedForBash) {
  const std::vector<CommandLine> lines = ReadmeCommandLines();
  EXPECT_GT(lines.size(), 30u);  // the README was read
  for (const CommandLine& command : lines) {
    const std::size_t at = FirstUnquotedSpecial(command.text);
    EXPECT_EQ(at, std::string::npos) << "README.md:" << command.line << ": `" << command.text << "` has "
                                     << command.text.substr(at == std::string::npos ? 0 : at, 1)
                                     << " unquoted";
  }
}

TEST(ReadmeExamples, TheQuotingCheckKnowsBashQuotes) {
  struct Case {
    const char* line;
    bool clean;
  } cases[] = {
      {"venko '*.C'", true},
      {"venko *.C", false},
      {"venko 'BIN\\*.EXE'", true},
      {"venko BIN\\*.EXE", false},
      {"venko '-?'", true},
      {"venko -?", false},
      {"venko \"*.C\" '~*.BAK'", true},
      {"ventun            # reads Venko2.cfg [and more]", true},
      {"venko '*.*' | grep '^A:'", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(FirstUnquotedSpecial(c.line) == std::string::npos, c.clean);
  }
}

std::string Readme() {
  std::ifstream in(std::string(VENKO_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The session is shown on the tree that scripts/screen-picture makes too.
TEST(ReadmeExamples, TheExampleSessionIsWhatTheFinderPrints) {
  const std::string readme = Readme();
  const std::string prompt = "$ venko '*.TXT' '*.C'\n";
  const std::size_t start = readme.find(prompt);
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = readme.find("```", start);
  ASSERT_NE(end, std::string::npos);
  const std::string shown = readme.substr(start + prompt.size(), end - start - prompt.size());

  TempTree tree;
  tree.Write("README.TXT", "Read me first.\r\n", UtcTime(1994, 3, 5, 14, 7));
  tree.File("DOC/MANUAL.TXT", 23456, UtcTime(1996, 11, 20, 9, 30));
  tree.Write("DOC/release notes.txt", "notes\n", UtcTime(1996, 11, 20, 9, 30));
  tree.File("SRC/MAIN.C", 1234, UtcTime(1994, 3, 5, 14, 7));
  tree.File("SRC/UTIL.C", 512, UtcTime(1996, 11, 20, 9, 30));
  ASSERT_EQ(chmod(tree.Path("DOC/MANUAL.TXT").c_str(), 0444), 0);
  ProcessResult run = RunVenko(tree, {"*.TXT", "*.C"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, shown);
}

}  // namespace
}  // namespace venko::testing
