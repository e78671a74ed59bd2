// The host command processor with real child programs: words stay literal, the operators,
// %NAME%, DOS paths handed over as host paths, the PATH lookup, the interactive shell.
#include "host/command_processor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos_view/posix_dos_files.h"
#include "support/temp_tree.h"

namespace venko::testing {
namespace {

using Words = std::vector<std::string>;

// The vector p is reused for all the parses, so each successful call has to replace what the
// previous one left there: after the three commands of the second parse, a one-command line must
// again give its words at p[0].
TEST(ParseDosCommandLine, OperatorsAndWords) {
  std::vector<DosCommand> p;
  ASSERT_TRUE(ParseDosCommandLine("  vz  A.C ", p));
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].words, (Words{"vz", "A.C"}));

  // Operators need no blanks around them, and a redirection belongs to the command it is written
  // in: "in" goes to the first of the three commands, "out" to the last.
  ASSERT_TRUE(ParseDosCommandLine("a<in|b x|c>>out", p));
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].words, (Words{"a"}));
  EXPECT_EQ(p[0].input, "in");
  EXPECT_EQ(p[1].words, (Words{"b", "x"}));
  EXPECT_EQ(p[2].output, "out");
  EXPECT_TRUE(p[2].append);

  // Only <, >, >> and | are operators here. Quotes do not group either, so 'q r' falls apart at
  // its blank into two words that keep their quote marks.
  ASSERT_TRUE(ParseDosCommandLine("echo $(x) `y` 'q r' \"s;t\"&&u > o", p));
  EXPECT_EQ(p[0].words, (Words{"echo", "$(x)", "`y`", "'q", "r'", "\"s;t\"&&u"}));
  EXPECT_EQ(p[0].output, "o");
  EXPECT_FALSE(p[0].append);

  // A double-byte character whose trail byte is 7Ch is not a pipe.
  ASSERT_TRUE(ParseDosCommandLine("e \x83|x", p));
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].words, (Words{"e", "\x83|x"}));

  // A lead byte before a blank or a tab is a byte of its own: the blank still separates.
  ASSERT_TRUE(ParseDosCommandLine("a\xF3\tb \x83 c", p));
  EXPECT_EQ(p[0].words, (Words{"a\xF3", "b", "\x83", "c"}));

  // A blank line succeeds with no commands, which a caller can tell from the false of a malformed
  // line.
  ASSERT_TRUE(ParseDosCommandLine("   ", p));
  EXPECT_TRUE(p.empty());
  // The refused forms are a pipe with an empty command on either side, an operator with no file
  // name after it, and a redirection without a command.
  for (const char* bad : {"a |", "| a", "a || b", "a >", "a < > b", "a > | b", "> o", "<"}) {
    EXPECT_FALSE(ParseDosCommandLine(bad, p)) << bad;
  }
}

// The last path component decides, in either letter case and with or without a drive. It has to
// match in full: one more letter, as in "comx", makes it another program.
TEST(CommandProcessor, BuiltInProcessorNames) {
  EXPECT_TRUE(IsBuiltInCommandProcessor("a:command.com"));
  EXPECT_TRUE(IsBuiltInCommandProcessor("A:\\DOS\\COMMAND.COM"));
  EXPECT_TRUE(IsBuiltInCommandProcessor("command.com"));
  EXPECT_FALSE(IsBuiltInCommandProcessor("/bin/sh"));
  EXPECT_FALSE(IsBuiltInCommandProcessor("a:command.comx"));
}

void Write(const std::string& path, const std::string& text, mode_t mode = 0644) {
  // The stream is a temporary, so the file is flushed and closed when this statement ends. A
  // script still open for writing could fail to start.
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), mode);
}

// A fixture folder as drive A (the current directory A:\WORK), and a folder of programs put
// first on PATH: "rec" writes its arguments, one a line, and its directory into a file.
class ProcessorTest : public ::testing::Test {
 protected:
  ProcessorTest() {
    tree.Folder("drive/WORK");
    tree.Folder("bin");
    record = tree.Path("record.txt");
    // The first ">" empties the record and the loop appends, so a run replaces the record of the
    // run before. The quoted "$@" keeps blanks inside an argument, which makes one line mean one
    // argument.
    Write(tree.Path("bin/rec"), "#!/bin/sh\npwd > \"$REC_OUT\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$REC_OUT\"\n", 0755);
    oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The old PATH stays behind the test folder because the tests also start tr, echo and false,
    // and the scripts themselves need the system's tools.
    setenv("PATH", (tree.Path("bin") + ":" + oldPath).c_str(), 1);
    setenv("REC_OUT", record.c_str(), 1);
  }
  ~ProcessorTest() override {
    // The environment belongs to the whole process, so without this the next test would inherit a
    // PATH into this test's folder.
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("REC_OUT");
  }

  int Run(const Words& arguments) { return Outcome(arguments).status; }
  ProgramOutcome Outcome(const Words& arguments) {
    PosixDosFiles dos({{0, DriveKind::kSasi, tree.Path("drive")}}, tree.Path("drive/WORK"));
    CommandProcessor processor(dos, false);
    return processor.Run(arguments);
  }
  // The recorded directory and arguments.
  Words Recorded() {
    Words lines;
    std::istringstream in(FileBytes(record));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string Work() { return tree.Path("drive/WORK"); }

  TempTree tree;
  std::string record;
  std::string oldPath;
};

TEST_F(ProcessorTest, WordsReachTheProgramLiterally) {
  EXPECT_EQ(Run({"a:command.com", "/C", "rec", ";rm", "-rf", "x", "$(touch", "y)", "`touch", "z`", "'q'", "\"w\"", "a*", "~"}), 0);
  EXPECT_EQ(Recorded(), (Words{Work(), ";rm", "-rf", "x", "$(touch", "y)", "`touch", "z`", "'q'", "\"w\"", "a*", "~"}));
  // Had a shell seen the joined line, its command substitution would have run touch and left a
  // file behind.
  EXPECT_NE(access((Work() + "/y)").c_str(), F_OK), 0);
  EXPECT_NE(access(tree.Path("drive/WORK/y").c_str(), F_OK), 0);
}

TEST_F(ProcessorTest, FileNamesBecomeHostPathsAndStayOneWord) {
  for (const char* name : {";rm -rf x", "$(touch y)", "`touch z`", "a|b", "it's \"q\""}) {
    Write(Work() + "/" + name, "data");
  }
  Write(Work() + "/A.TXT", "a");
  tree.Folder("drive/SUB");
  PosixDosFiles dos({{0, DriveKind::kSasi, tree.Path("drive")}}, Work());
  // Every name as the DOS view shows it (aliases for the names DOS cannot hold).
  Words dosNames;
  FindRecord record;
  for (int r = dos.FindFirst("*.*", 0x27, record); r == kDosOk; r = dos.FindNext(record)) dosNames.push_back(record.name);
  ASSERT_EQ(dosNames.size(), 6u);
  Words arguments = {"a:command.com", "/C", "rec"};
  for (const std::string& name : dosNames) arguments.push_back(name);
  arguments.push_back("A:\\SUB");
  arguments.push_back("a:\\work\\a.txt");
  arguments.push_back("/A.TXT");  // a switch is never a path
  CommandProcessor processor(dos, false);
  EXPECT_EQ(processor.Run(arguments).status, 0);
  Words got = Recorded();
  ASSERT_EQ(got.size(), dosNames.size() + 4);
  // An alias becomes the host path; a name that is the host file's own stays as typed, for
  // the program runs in its folder.
  std::vector<std::string> hostNames;
  for (std::size_t i = 0; i < dosNames.size(); ++i) {
    std::string host = got[1 + i];
    if (host.rfind(Work() + "/", 0) == 0) {
      host = host.substr(Work().size() + 1);
    } else {
      EXPECT_EQ(host, dosNames[i]);
    }
    hostNames.push_back(host);
    EXPECT_EQ(FileBytes(Work() + "/" + host).empty(), false);
  }
  std::sort(hostNames.begin(), hostNames.end());
  EXPECT_EQ(hostNames, (Words{"$(touch y)", ";rm -rf x", "A.TXT", "`touch z`", "a|b", "it's \"q\""}));
  EXPECT_EQ(got[got.size() - 3], tree.Path("drive/SUB"));
  EXPECT_EQ(got[got.size() - 2], Work() + "/A.TXT");
  EXPECT_EQ(got.back(), "/A.TXT");
  EXPECT_NE(access(tree.Path("drive/WORK/y").c_str(), F_OK), 0);
}

// A file's name never changes what the user typed: an option stays an option whatever
// files exist, and a word that is a file's own name in the program's folder stays the word.
TEST_F(ProcessorTest, OptionsAndOwnNamesStayAsTyped) {
  for (const char* name : {"-i", "-rf", "main", "/A.TXT"}) Write(Work() + "/" + name, "data");
  Write(Work() + "/A.TXT", "a");
  EXPECT_EQ(Run({"a:command.com", "/C", "rec", "-i", "-rf", "-I", "/A.TXT", "main", "MAIN", "a.txt", "A.TXT"}), 0);
  EXPECT_EQ(Recorded(), (Words{Work(), "-i", "-rf", "-I", "/A.TXT", "main", Work() + "/main", Work() + "/A.TXT", "A.TXT"}));
}

TEST_F(ProcessorTest, PipesAndRedirections) {
  Write(Work() + "/IN.TXT", "from a file\n");
  EXPECT_EQ(Run({"a:command.com", "/C", "echo", "hello", "world", "|", "tr", "a-z", "A-Z", ">", "OUT.TXT"}), 0);
  EXPECT_EQ(FileBytes(Work() + "/OUT.TXT"), "HELLO WORLD\n");
  EXPECT_EQ(Run({"a:command.com", "/c", "echo", "again>>OUT.TXT"}), 0);
  EXPECT_EQ(FileBytes(Work() + "/OUT.TXT"), "HELLO WORLD\nagain\n");
  EXPECT_EQ(Run({"a:command.com", "/C", "tr", "a-z", "A-Z", "<", "IN.TXT", ">", "A:\\NEW.TXT"}), 0);
  EXPECT_EQ(FileBytes(tree.Path("drive/NEW.TXT")), "FROM A FILE\n");
  EXPECT_EQ(Run({"a:command.com", "/C", "echo", "x", ">out.txt"}), 0);  // the existing file, found by its DOS name
  EXPECT_EQ(FileBytes(Work() + "/OUT.TXT"), "x\n");
  // The last command's status.
  EXPECT_EQ(Run({"a:command.com", "/C", "echo", "|", "false"}), 1);
  EXPECT_NE(access(record.c_str(), F_OK), 0);
}

// NUL is the null device in every form DOS takes it; no file of that name is made.
TEST_F(ProcessorTest, NulIsTheNullDevice) {
  for (const char* target : {"NUL", "nul", "Nul:", "a:nul", "A:\\WORK\\NUL"}) {
    EXPECT_EQ(Run({"a:command.com", "/C", "echo", "x", ">", target}), 0) << target;
    EXPECT_EQ(Run({"a:command.com", "/C", "cat", "<", target, ">", "OUT.TXT"}), 0) << target;
    EXPECT_EQ(FileBytes(Work() + "/OUT.TXT"), "") << target;
  }
  for (const char* name : {"NUL", "nul", "Nul", "NUL:"}) EXPECT_NE(access((Work() + "/" + name).c_str(), F_OK), 0);
}

// %NAME% in a redirection's file: a DOS path, or a host path when the value is one.
TEST_F(ProcessorTest, VariablesInRedirections) {
  setenv("VENKO_TEST_DOS", "A:\\OUT", 1);
  setenv("VENKO_TEST_HOST", tree.Path("host").c_str(), 1);
  tree.Folder("drive/OUT");
  tree.Folder("host");
  EXPECT_EQ(Run({"a:command.com", "/C", "echo", "dos", ">", "%VENKO_TEST_DOS%\\X.TXT"}), 0);
  EXPECT_EQ(Run({"a:command.com", "/C", "echo", "host", ">%VENKO_TEST_HOST%/y.txt"}), 0);
  EXPECT_EQ(Run({"a:command.com", "/C", "cat", "<", "%VENKO_TEST_HOST%/y.txt", ">>", "%VENKO_TEST_DOS%\\X.TXT"}), 0);
  EXPECT_EQ(Run({"a:command.com", "/C", "echo", "nul", ">", "%VENKO_TEST_NO_SUCH%nul"}), 0);
  unsetenv("VENKO_TEST_DOS");
  unsetenv("VENKO_TEST_HOST");
  EXPECT_EQ(FileBytes(tree.Path("drive/OUT/X.TXT")), "dos\nhost\n");
  EXPECT_EQ(FileBytes(tree.Path("host/y.txt")), "host\n");
  EXPECT_NE(access((Work() + "/nul").c_str(), F_OK), 0);
}

// What cannot be started or opened is named with the reason, and nothing runs.
TEST_F(ProcessorTest, FailuresNameWhatStoodInTheWay) {
  tree.Folder("drive/WORK/SUB");
  Write(Work() + "/PLAIN", "not a program");
  std::string oldShell = std::getenv("SHELL") ? std::getenv("SHELL") : "";
  setenv("SHELL", "/nonexistent", 1);
  struct Case {
    Words arguments;
    std::string name;
    std::string reason;
  } cases[] = {
      {{"a:command.com", "/C", "nosuchprog", "x"}, "nosuchprog", "command not found"},
      {{"a:command.com", "/C", "./nosuchprog"}, "./nosuchprog", std::strerror(ENOENT)},
      {{"a:command.com", "/C", "./PLAIN"}, "./PLAIN", std::strerror(EACCES)},
      {{"a:command.com", "/C", "A:\\NONE\\PROG"}, "A:\\NONE\\PROG", std::strerror(ENOENT)},
      {{"a:command.com", "/C", "rec", ">", "A:\\NONE\\X.TXT"}, "A:\\NONE\\X.TXT", std::strerror(ENOENT)},
      {{"a:command.com", "/C", "rec", "<", "MISSING.TXT"}, "MISSING.TXT", std::strerror(ENOENT)},
      {{"a:command.com", "/C", "rec", ">", "SUB"}, "SUB", std::strerror(EISDIR)},
      {{"a:command.com", "/C", "rec", ">"}, "rec >", "an operator without its file or its command"},
      {{"a:command.com"}, "SHELL=/nonexistent", std::strerror(ENOENT)},
      {{"no-such-processor", "/C", "x"}, "COMSPEC=no-such-processor", "command not found"},
  };
  for (const Case& c : cases) {
    ProgramOutcome outcome = Outcome(c.arguments);
    EXPECT_FALSE(outcome.Started()) << c.name;
    EXPECT_EQ(outcome.failedName, c.name);
    EXPECT_EQ(outcome.reason, c.reason) << c.name;
  }
  setenv("SHELL", oldShell.c_str(), 1);
  EXPECT_NE(access(record.c_str(), F_OK), 0);
}

TEST_F(ProcessorTest, EnvironmentVariablesStayInTheirWord) {
  setenv("VENKO_TEST_VALUE", "x y|z;$(w)", 1);
  EXPECT_EQ(Run({"a:command.com", "/C", "rec", "%VENKO_TEST_VALUE%", "[%VENKO_TEST_VALUE%]", "%%", "50%", "%VENKO_NO_SUCH%", "%venko_test_value%"}), 0);
  unsetenv("VENKO_TEST_VALUE");
  // The unset variable gives no argument at all, not an empty one.
  EXPECT_EQ(Recorded(), (Words{Work(), "x y|z;$(w)", "[x y|z;$(w)]", "%", "50%", "x y|z;$(w)"}));
  // Nor a program: the next word is the program.
  EXPECT_EQ(Run({"a:command.com", "/C", "%VENKO_NO_SUCH%", "rec", "%VENKO_NO_SUCH%", "1"}), 0);
  EXPECT_EQ(Recorded(), (Words{Work(), "1"}));
}

TEST_F(ProcessorTest, ProgramsFoundOnThePathWithoutTheirDosSuffix) {
  for (const char* program : {"rec.exe", "REC.COM", "Rec.Bat", "REC"}) {
    std::remove(record.c_str());
    EXPECT_EQ(Run({"a:command.com", "/C", program, "1"}), 0) << program;
    EXPECT_EQ(Recorded(), (Words{Work(), "1"})) << program;
  }
  EXPECT_EQ(Run({"a:command.com", "/C", "no-such-program-here"}), -1);
  EXPECT_EQ(Outcome({"a:command.com", "/C", "no-such-program-here"}).failedName, "no-such-program-here");
  // A program of the current directory is not run unless PATH names the directory.
  Write(Work() + "/LOCAL", "#!/bin/sh\ntouch \"$REC_OUT\"\n", 0755);
  std::remove(record.c_str());
  EXPECT_EQ(Run({"a:command.com", "/C", "local"}), -1);
  EXPECT_NE(access(record.c_str(), F_OK), 0);
  // By its DOS path it runs.
  EXPECT_EQ(Run({"a:command.com", "/C", "A:\\WORK\\LOCAL"}), 0);
  EXPECT_EQ(access(record.c_str(), F_OK), 0);
}

TEST_F(ProcessorTest, ShellOnlyForTheInteractiveForm) {
  std::string shellMark = tree.Path("shell-ran");
  Write(tree.Path("bin/fakeshell"), "#!/bin/sh\npwd > \"" + shellMark + "\"\n", 0755);
  std::string oldShell = std::getenv("SHELL") ? std::getenv("SHELL") : "";
  setenv("SHELL", tree.Path("bin/fakeshell").c_str(), 1);
  // fakeshell is on PATH, so a real shell given "rec ; fakeshell" would start it and leave the
  // mark. The last two forms have an empty command, which must not fall back to the interactive
  // shell.
  for (const Words& command : {Words{"a:command.com", "/C", "rec", ";", "fakeshell"},
                               Words{"a:command.com", "/C", "rec", "&&", "sh", "-c", "touch x"},
                               Words{"a:command.com", "/C"}, Words{"a:command.com", "/c", ""}}) {
    Run(command);
    EXPECT_NE(access(shellMark.c_str(), F_OK), 0) << command.back();
  }
  // Only the name without further arguments starts the program in SHELL, in the current DOS
  // directory.
  EXPECT_EQ(Run({"a:command.com"}), 0);
  setenv("SHELL", oldShell.c_str(), 1);
  EXPECT_EQ(FileBytes(shellMark), Work() + "\n");
}

TEST_F(ProcessorTest, OtherProcessorGetsTheArgumentsAsGiven) {
  // A first word that is not the built-in processor is started itself, and "/C" reaches it as an
  // ordinary argument.
  EXPECT_EQ(Run({"rec", "/C", "vz", "A.C"}), 0);
  EXPECT_EQ(Recorded(), (Words{Work(), "/C", "vz", "A.C"}));
  EXPECT_EQ(Run({"no-such-processor", "/C", "x"}), -1);
}

TEST_F(ProcessorTest, ChildRunsInTheCurrentDosDirectory) {
  tree.Folder("drive/WORK/DEEP");
  PosixDosFiles dos({{0, DriveKind::kSasi, tree.Path("drive")}}, Work());
  ASSERT_EQ(dos.ChangeDirectory("DEEP"), kDosOk);
  CommandProcessor processor(dos, false);
  EXPECT_EQ(processor.Run({"a:command.com", "/c", "rec"}).status, 0);
  EXPECT_EQ(Recorded(), (Words{Work() + "/DEEP"}));
}

// «./x» and a bare name on a relative PATH folder are both looked for where the program
// runs (the DOS current directory), never in the folder the finder was started in.
TEST_F(ProcessorTest, ProgramsLookedForWhereTheyRun) {
  tree.Folder("drive/WORK/DEEP/tools");
  Write(Work() + "/DEEP/here", "#!/bin/sh\necho deep > \"$REC_OUT\"\n", 0755);
  Write(Work() + "/DEEP/tools/near", "#!/bin/sh\necho near > \"$REC_OUT\"\n", 0755);
  PosixDosFiles dos({{0, DriveKind::kSasi, tree.Path("drive")}}, Work());
  ASSERT_EQ(dos.ChangeDirectory("DEEP"), kDosOk);
  CommandProcessor processor(dos, false);
  EXPECT_EQ(processor.Run({"a:command.com", "/c", "./here"}).status, 0);
  EXPECT_EQ(Recorded(), (Words{"deep"}));
  EXPECT_EQ(processor.Run({"a:command.com", "/c", "here"}).failedName, "here");  // PATH does not name "."
  std::string oldPath = std::getenv("PATH");
  setenv("PATH", ("tools:.:" + oldPath).c_str(), 1);
  EXPECT_EQ(processor.Run({"a:command.com", "/c", "near"}).status, 0);
  EXPECT_EQ(Recorded(), (Words{"near"}));
  EXPECT_EQ(processor.Run({"a:command.com", "/c", "here"}).status, 0);
  EXPECT_EQ(Recorded(), (Words{"deep"}));
  setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
}  // namespace venko::testing
