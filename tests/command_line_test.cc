/*
 * Parses command lines against a made-up machine and checks the settings that come out. The words,
 * a fake environment and a customisation block go into ParseCommandLine, which fills the settings
 * and a result; CheckConflicts then judges both and leaves one code, which RefusalMessage turns
 * into text. The parse and the check are separate steps, so a test that wants a final code must
 * call both, in that order. The words are taken from the right, which is why lists come out
 * reversed and the leftmost word has the last say. The texts are compared through iconv, as
 * characters and not as Shift-JIS bytes.
 */
#include "finder/command_line.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "finder/filter_values.h"
#include "finder/path_text.h"

namespace venko {
namespace {

// The machine as the parse sees it: drive C current, with current directories per drive,
// a set of existing paths (as "\NAME" on the current drive) and an environment.
struct FakeEnvironment : ParseEnvironment {
  // Drives count from 0 for A, so 2 is C and 3 is D.
  int drive = 2;
  // The directories have no drive and no leading "\", and an empty text means the root.
  std::map<int, std::string> directories = {{2, "WORK\\SRC"}, {3, "DATA"}};
  std::set<std::string> existing = {"\\TOOLS"};
  std::map<std::string, std::string> variables;
  // A fixed day, so that a date range left open at the top ends at a known value.
  std::uint16_t today = PackDate(1994, 3, 15);
  // Records the questions put to PathExists as they were asked, so a test can check their form as
  // well as the outcome.
  std::vector<std::string> pathsAsked;

  int CurrentDrive() override { return drive; }
  std::string CurrentDirectory(int d) override {
    // A drive without an entry answers like one that stands at its root.
    auto it = directories.find(d);
    return it == directories.end() ? "" : it->second;
  }
  bool PathExists(const char* path) override {
    pathsAsked.push_back(path);
    return existing.count(path) != 0;
  }
  const char* GetEnv(std::string_view name) override {
    // The map is keyed by std::string and has no lookup by string_view, hence the copy. An unset
    // variable gives nullptr, which differs from one set to an empty text. The pointer belongs to
    // the map entry and holds until that entry is changed or removed.
    auto it = variables.find(std::string(name));
    return it == variables.end() ? nullptr : it->second.c_str();
  }
  std::uint16_t Today() override { return today; }
};

// googletest makes a new fixture for each test, so changes to env and block last to the end of
// that test and no further. Within a test they do carry over from one Parse to the next.
class CommandLineTest : public ::testing::Test {
 protected:
  // The two outputs of a parse kept together, since CheckConflicts needs both.
  struct Parsed {
    SearchSettings s;
    ParseResult r;
  };

  // Parses into fresh settings; only runFlags can be set beforehand, as the finder's own flags
  // would be. Some callers build a word from a temporary string that dies with the statement and
  // read the settings later, so those must hold the text themselves by then.
  Parsed Parse(std::vector<const char*> words, RunFlags runFlags = {}) {
    Parsed p;
    p.s.runFlags = runFlags;
    ParseCommandLine(words, env, block, p.s, p.r);
    return p;
  }

  // The patterns in the order in which they are stored, which is the reverse of the order typed;
  // only the first walkPatternCount entries are in use.
  static std::vector<std::string> Patterns(const SearchSettings& s) {
    std::vector<std::string> out;
    for (int i = 0; i < s.walkPatternCount; ++i) out.emplace_back(s.walkPatterns[i].view());
    return out;
  }

  FakeEnvironment env;
  CustomBlock block = MakeDefaultBlock();
};

// Bit 0 is drive A. Naming A gives 0001h, and -M turns all sixteen bits over: 0001h ^ FFFFh =
// FFFEh, all drives but A. Since turning bits over does not depend on the order, both lines give
// the same mask.
TEST_F(CommandLineTest, AllDrivesInvertsTheNamedOnesInEitherOrder) {
  for (auto words : {std::vector<const char*>{"-M", "a:"}, std::vector<const char*>{"a:", "-M"}}) {
    SCOPED_TRACE(std::string(words[0]) + " " + words[1]);
    Parsed p = Parse(words);
    EXPECT_EQ(p.s.driveMask, 0xFFFE);
    EXPECT_TRUE(p.r.allDrives);
    EXPECT_EQ(p.r.selectedCount, 16);
  }
}

// A word is split into drive, directories and file type, and each part goes its own way: the drive
// toggles a bit, the type joins the patterns, the directories become subPath without their leading
// "\".
TEST_F(CommandLineTest, DriveWords) {
  struct Case {
    std::vector<const char*> words;
    std::uint16_t mask;
    std::vector<std::string> patterns;
    std::string subPath;
  };
  // Bits run from 0001h for A to 8000h for P. Naming b: twice toggles the bit on and off again, so
  // 0 is left. A word that ends in "\" still adds a pattern, an empty one.
  const Case cases[] = {
      {{"b:", "b:"}, 0, {}, ""},
      {{"a:\\DOS\\*.EXE"}, 0x0001, {"*.EXE"}, "DOS\\"},
      {{"p:*.c"}, 0x8000, {"*.C"}, ""},
      {{"P:"}, 0x8000, {}, ""},
      {{"q:*.C"}, 0, {}, ""},  // beyond P: the whole word is ignored
      {{"1:*.C"}, 0, {}, ""},  // not a letter: ignored as well
      {{"*.C", "*.H"}, 0, {"*.H", "*.C"}, ""},
      {{"\\*.C"}, 0, {"*.C"}, ""},
      {{"\\A\\*.C", "b:B\\C\\*.H"}, 0x0002, {"*.H", "*.C"}, "A\\"},  // the leftmost decides
      {{"sub\\dir\\"}, 0, {""}, "SUB\\DIR\\"},
      {{"\x95\x5C\\*.C"}, 0, {"*.C"}, "\x95\x5C\\"},  // 表\*.C: the 5Ch of 表 is no separator
      {{"\x95\x5C*.C"}, 0, {"\x95\x5C*.C"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.empty() ? "" : c.words.back());
    Parsed p = Parse(c.words);
    EXPECT_EQ(p.s.driveMask, c.mask);
    EXPECT_EQ(Patterns(p.s), c.patterns);
    EXPECT_EQ(p.s.subPath.view(), c.subPath);
  }
}

// Read from the right, "8" is the first type and b:NINTH.X the ninth. The eight places are full by
// then, so its type is lost, but bit 1 for drive B is set all the same.
TEST_F(CommandLineTest, NinthFileTypeIsDroppedButItsDriveStillToggles) {
  Parsed p = Parse({"b:NINTH.X", "1", "2", "3", "4", "5", "6", "7", "8"});
  EXPECT_EQ(p.s.walkPatternCount, 8);
  EXPECT_EQ(Patterns(p.s), (std::vector<std::string>{"8", "7", "6", "5", "4", "3", "2", "1"}));
  EXPECT_EQ(p.s.driveMask, 0x0002);
}

// The character counts only at the start of the name part, so after "c:\DIR\" it works and at the
// end of "A~" it does not.
TEST_F(CommandLineTest, NotPatternFollowsTheNotCharacterOfTheBlock) {
  EXPECT_TRUE(Parse({"~*.BAK"}).s.Has(kNotPattern));
  EXPECT_TRUE(Parse({"c:\\DIR\\~X*"}).s.Has(kNotPattern));
  EXPECT_FALSE(Parse({"A~"}).s.Has(kNotPattern));
  // From here on the block names another character, and "~" is an ordinary one in a file name.
  block.notchar = '!';
  EXPECT_TRUE(Parse({"!*.C"}).s.Has(kNotPattern));
  EXPECT_FALSE(Parse({"~*.C"}).s.Has(kNotPattern));
}

// Options take "-" or "/" and either case. A letter that is not known changes nothing and raises
// no error, also behind R, where the repeat itself still holds.
TEST_F(CommandLineTest, SimpleOptionsAndUnknownLetters) {
  struct Case {
    const char* word;
    SearchFlags searchFlags;
    RunFlags runFlags;
  };
  const Case cases[] = {
      {"-Q", {}, kQuickSearch},
      {"/q", {}, kQuickSearch},
      {"-G", {}, kNoGraphics},
      {"-N", {}, kNoFormatCheck},
      {"-R", kFloppyRepeat, {}},
      {"-Rn", kFloppyRepeat, kNoFormatCheck},
      {"/RN", kFloppyRepeat, kNoFormatCheck},
      {"-Rx", kFloppyRepeat, {}},
      {"-c", kCountOnly, {}},
      {"-O", kNamesOnly, {}},
      {"-Z", {}, {}},
      {"-", {}, {}},
      {"/", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // The bits set before the parse (the block's flags, optionsOnly) stay as they are.
    Parsed p = Parse({c.word}, kOptionsOnly | kNoGraphics);
    EXPECT_EQ(p.s.searchFlags, c.searchFlags);
    // The run flags of the case come on top of the two set beforehand; a parse that assigned
    // instead of adding would lose them.
    EXPECT_EQ(p.s.runFlags, kOptionsOnly | kNoGraphics | c.runFlags);
    EXPECT_EQ(p.r.repeatDrives, c.searchFlags.Any(kFloppyRepeat));
    EXPECT_EQ(p.s.actionFlags, ActionFlags{});
    EXPECT_EQ(p.s.driveMask, 0);
    EXPECT_EQ(p.r.errorCode, 0);
  }
  // The request for the usage screen sets its code in the parse already, before CheckConflicts has
  // run.
  EXPECT_EQ(Parse({"-?"}).r.errorCode, 1);
  EXPECT_EQ(Parse({"/h"}).r.errorCode, 1);
}

// The sign behind a value opens the range: "1994/3/1+" runs from that day to today, 15 March 1994
// in the fake machine. The k of a size is a thousand, so 100k is 100000 and not 102400. A time
// without a sign asks for exactly that time.
TEST_F(CommandLineTest, FilterOptionsTurnOnOnlyWhenTheirTextIsRead) {
  Parsed p = Parse({"-D1994/3/1+", "-S100k+", "-T10:30"});
  EXPECT_TRUE(p.s.Has(kDateFilter) && p.s.Has(kSizeFilter) && p.s.Has(kTimeFilter));
  EXPECT_EQ(p.s.dateLow, PackDate(1994, 3, 1));
  EXPECT_EQ(p.s.dateHigh, env.today);
  EXPECT_EQ(p.s.sizeLow, 100000u);
  EXPECT_TRUE(p.s.HasAction(kTimeExact));
  // A rejected date or time is ignored; the rest of the line is still read.
  Parsed rejected = Parse({"-D", "-T:5", "*.C"});
  EXPECT_FALSE(rejected.s.Has(kDateFilter));
  EXPECT_FALSE(rejected.s.Has(kTimeFilter));
  EXPECT_EQ(rejected.s.walkPatternCount, 1);
}

// A plain -L turns the archive search on without a pattern, so the count stays 0.
TEST_F(CommandLineTest, ArchiveMemberPatterns) {
  Parsed none = Parse({"-L"});
  EXPECT_TRUE(none.s.Has(kArchiveSearch));
  EXPECT_EQ(none.s.memberPatternCount, 0);

  // Nine patterns for eight places. From the right, "*.C" takes place 0 and "1" place 7, and the
  // leftmost, "ninth", finds none left.
  std::vector<const char*> words = {"-Lninth", "-L1", "-L2", "-L3", "-L4", "-L5", "-L6", "-L7", "-l*.c"};
  Parsed p = Parse(words);
  EXPECT_EQ(p.s.memberPatternCount, 8);
  EXPECT_EQ(p.s.memberPatterns[0].view(), "*.C");
  EXPECT_EQ(p.s.memberPatterns[7].view(), "1");

  Parsed longOne = Parse({"-Labcdefghijklmnopqrstuvwxyz"});
  // The twenty-six letters are cut after the seventeenth, Q.
  EXPECT_EQ(longOne.s.memberPatterns[0].view(), "ABCDEFGHIJKLMNOPQ");
}

// -P alone means PATH, and a given name is upper-cased before it is looked up. A variable that is
// not set leaves an empty value and is no error of the parse; CheckConflicts refuses it later. The
// name itself is cut at 79 characters.
TEST_F(CommandLineTest, EnvironmentSearch) {
  env.variables = {{"PATH", "A:\\BIN;C:\\DOS"}, {"LIB", "C:\\LIB"}};
  Parsed path = Parse({"-P"});
  EXPECT_TRUE(path.s.HasRun(kEnvSearch));
  EXPECT_EQ(path.r.envName.view(), "PATH");
  EXPECT_EQ(path.r.envValue.view(), "A:\\BIN;C:\\DOS");
  Parsed lib = Parse({"-Plib"});
  EXPECT_EQ(lib.r.envName.view(), "LIB");
  EXPECT_EQ(lib.r.envValue.view(), "C:\\LIB");
  EXPECT_EQ(Parse({"-PNONE"}).r.envValue.view(), "");
  EXPECT_EQ(Parse({("-P" + std::string(100, 'x')).c_str()}).r.envName.view(), std::string(79, 'X'));
}

// A value too long for its 127 characters keeps only whole directories.
TEST_F(CommandLineTest, LongEnvironmentValueEndsAtADirectory) {
  std::string value;
  // The first ten entries take 14 characters each with their ";". Nine make 126, the tenth would
  // end at 139 without its ";", beyond 127. So nine are kept, 125 characters without the last ";".
  for (int i = 0; i < 20; ++i) value += "C:\\DIRECTORY" + std::to_string(i) + ";";
  env.variables = {{"PATH", value}, {"ONE", "C:\\" + std::string(130, 'D')}};
  Parsed p = Parse({"-P"});
  const std::string kept(p.r.envValue.view());
  EXPECT_LE(kept.size(), 127u);
  // The kept text followed by ";" must be the beginning of the value, which shows that the cut
  // fell exactly at the end of a directory.
  EXPECT_EQ(value.compare(0, kept.size() + 1, kept + ";"), 0);
  EXPECT_GT(kept.size(), 110u);
  // The only directory is 133 characters long. As it does not fit whole, nothing is kept rather
  // than a shortened path that names something else.
  EXPECT_EQ(Parse({"-PONE"}).r.envValue.view(), "");
}

// The form of a search path: Linux (":") or DOS (";").
TEST(PathSeparatorTest, LinuxFormIsAbsoluteFoldersOrSlashesWithoutDosMarks) {
  // A value that begins with "/" is of the Linux form even with ";" and "\" further on. A single
  // letter before ":" is a drive, so "c:/bin:/usr/bin" is DOS, while "bin:/usr/bin" is Linux.
  // Without a sign of either form, as in "" or ".", the answer is ";".
  struct Case {
    const char* value;
    char separator;
  } cases[] = {
      {"/usr/local/bin:/usr/bin", ':'}, {".:/dir/BIN", ':'},  {".::/dir/BIN", ':'},   {":/dir/BIN", ':'},
      {"bin:/usr/bin", ':'},            {"~/bin:/usr/bin", ':'}, {"/usr/bin;C:\\DOS", ':'},
      {"A:\\BIN;C:\\DOS", ';'},         {"A:/BIN", ';'},      {"c:/bin:/usr/bin", ';'}, {".", ';'},
      {"", ';'},                        {"BIN\\X:/usr", ';'},  {"x;/usr/bin", ';'},
  };
  for (const Case& c : cases) EXPECT_EQ(PathSeparatorOf(c.value), c.separator) << c.value;
}

// A Linux PATH too long for the value keeps the whole folders up to its last ":" that fits.
TEST_F(CommandLineTest, LongLinuxPathEndsAtAFolder) {
  // The value begins with 2 characters, and each of the first folders takes 13 with its ":". Nine
  // folders end at 2 + 9 * 13 = 119, the tenth at 132. Without the last ":" 118 characters are
  // kept, which the two bounds below allow for.
  std::string value = ".:";
  for (int i = 0; i < 20; ++i) value += "/usr/folder" + std::to_string(i) + ":";
  env.variables = {{"PATH", value}};
  const std::string kept(Parse({"-P"}).r.envValue.view());
  EXPECT_LE(kept.size(), 127u);
  EXPECT_GT(kept.size(), 110u);
  EXPECT_EQ(value.compare(0, kept.size() + 1, kept + ":"), 0);
}

// The word gives the folder and the block gives the file name, joined with one "\" whether or not
// the word ends in one. Without a drive the current one, C, is put in front. The folder is
// upper-cased, the file name keeps its case.
TEST_F(CommandLineTest, ListFilePath) {
  struct Case {
    const char* word;
    const char* path;
  };
  // The whole path is held to 31 characters: in the last case drive and folders with their "\"
  // take 29, so only "Ve" of the file name is left.
  const Case cases[] = {
      {"-F", "C:Venko.dat"},
      {"-Fb:\\LOG", "B:\\LOG\\Venko.dat"},
      {"-fb:\\log\\", "B:\\LOG\\Venko.dat"},
      {"-Fd", "D:Venko.dat"},
      {"-Fb:", "B:Venko.dat"},
      {"-Fb:\\\x95\x5C", "B:\\\x95\x5C\\Venko.dat"},  // a trail byte 5Ch does not close the path
      {"-Fb:\\VERYLONGDIRECTORYNAME\\SUB", "B:\\VERYLONGDIRECTORYNAME\\SUB\\Ve"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Parsed p = Parse({c.word});
    EXPECT_TRUE(p.s.Has(kListFileOn));
    EXPECT_EQ(p.s.listPath.view(), c.path);
  }
  // The name is read from the block at each parse, so the change shows in the next one.
  block_detail::CopyText(block.flist, sizeof block.flist, "list.txt");
  EXPECT_EQ(Parse({"-Fa:\\x"}).s.listPath.view(), "A:\\X\\list.txt");
}

// The destination is always completed to a drive and a full path. What the word leaves out comes
// from the environment: the drive from the current one, the folder from the current directory of
// the drive in question.
TEST_F(CommandLineTest, TargetPath) {
  env.directories[4] = "";  // drive E at its root
  struct Case {
    const char* word;
    const char* target;
  };
  // A name without "\" is tried in three ways: as an existing folder in the root (tools), as a
  // folder the current directory lies in (work, out of WORK\SRC), and otherwise as one below the
  // current directory (lib).
  const Case cases[] = {
      {"-K", "C:\\WORK\\SRC"},
      {"-Kd:", "D:\\DATA"},
      {"-Ke:", "E:\\"},
      {"-K\\tmp", "C:\\TMP"},
      {"-Kd:\\tmp", "D:\\TMP"},
      {"-Kc:\\", "C:\\"},
      {"-Ktools", "C:\\TOOLS"},    // "\TOOLS" exists on the current drive
      {"-Kwork", "C:\\WORK"},      // an enclosing directory
      {"-Klib", "C:\\WORK\\SRC\\LIB"},  // below the current directory
      {"-Kd:sub", "D:\\DATA\\SUB"},
      {"-Ke:x", "E:\\X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Parsed p = Parse({c.word});
    EXPECT_EQ(p.s.targetPath.view(), c.target);
    EXPECT_TRUE(p.s.Has(kFileManagement));
    EXPECT_TRUE(p.s.Has(kTargetGiven));
  }
  // The parses above have left their questions in the list, so it is emptied first. The one
  // question must then be "\TOOLS": a root path without the drive that the word names.
  env.pathsAsked.clear();
  Parse({"-Kd:tools"});
  EXPECT_EQ(env.pathsAsked, std::vector<std::string>{"\\TOOLS"});
  // A drive beyond P names no destination: file management all the same, at the root of
  // the current drive.
  Parsed beyond = Parse({"-Kz:\\tmp"});
  EXPECT_TRUE(beyond.s.Has(kFileManagement));
  EXPECT_TRUE(beyond.s.Has(kTargetGiven));
  EXPECT_EQ(beyond.s.targetPath.view(), "C:\\");
  // Too long for 59 characters: cut.
  Parsed longPath = Parse({("-K\\" + std::string(70, 'a')).c_str()});
  // The 59 characters are "C:\" with 3 and 56 of the seventy letters.
  EXPECT_EQ(longPath.s.targetPath.view(), "C:\\" + std::string(56, 'A'));
}

// kOptionsOnly set before the parse marks words that were not typed on the line itself. The same
// option then deletes without asking for the first file. With no -K given, the current directory
// becomes the target.
TEST_F(CommandLineTest, DeleteConfirmsTheFirstFileOnlyWhenTyped) {
  Parsed typed = Parse({"-XDEL", "*.BAK"});
  EXPECT_TRUE(typed.s.Has(kFileManagement));
  EXPECT_EQ(typed.s.actionFlags, kContinuousDelete | kConfirmFirstDelete);
  EXPECT_EQ(typed.s.targetPath.view(), "C:\\WORK\\SRC");
  Parsed expanded = Parse({"-xdel", "*.BAK"}, kOptionsOnly);
  EXPECT_EQ(expanded.s.actionFlags, kContinuousDelete);
  EXPECT_EQ(expanded.s.runFlags, kOptionsOnly);
}

// The letter behind X picks the action: S or none for the standard way, M for memory, R for
// random, COPY and B for copying and packing, a bracket for an outside command. A number may
// follow the first three.
TEST_F(CommandLineTest, ExecForms) {
  struct Case {
    const char* word;
    ActionFlags actions;
    std::int16_t repeat;
  };
  // The expected counts follow from keeping the low 16 bits and then stopping at 32767: 70000 -
  // 65536 = 4464 fits, 65536 leaves 0, and 40000 is above the limit. "0x5" is read as decimal
  // digits up to the x, so it is 0 and not 5.
  const Case cases[] = {
      {"-X", kContinuousExec | kExecStandard, 0},
      {"-XS3", kContinuousExec | kExecStandard, 3},
      {"-XM2", kContinuousExec | kExecMemory, 2},
      {"-xm2", kContinuousExec | kExecMemory, 2},
      {"-XR", kContinuousExec | kExecRandom, 0},
      {"-X5", kContinuousExec | kExecStandard, 5},
      {"-XM0x5", kContinuousExec | kExecMemory, 0},
      {"-X40000", kContinuousExec | kExecStandard, 32767},
      {"-X70000", kContinuousExec | kExecStandard, 4464},  // read as a 16-bit number
      {"-X65536", kContinuousExec | kExecStandard, 0},
      {"-X99999999999", kContinuousExec | kExecStandard, 32767},
      {"-XCOPY", kContinuousCopy | kAskCopyTarget, 0},
      {"-XCOPYak", kContinuousCopy | kCopyAnswerSet, 0},
      {"-xcopyOzK", kContinuousCopy | kCopyAnswerSet, 0},
      {"-XBarc", kContinuousPack, 0},
      {"-Xb", kContinuousPack, 0},
      {"-X[cmd]", kExternalExec, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Parsed p = Parse({c.word, "*.C"});
    EXPECT_EQ(p.s.actionFlags, c.actions);
    EXPECT_EQ(p.s.repeatCount, c.repeat);
    // File management is switched on by each form of -X, without a -K on the line.
    EXPECT_TRUE(p.s.Has(kFileManagement));
  }
  Parsed copy = Parse({"-XCOPYoru"});
  EXPECT_EQ(copy.s.copyAnswer, 'u');  // the last letter wins
  // The archive name is upper-cased but gets no extension; without a name packArchive stays empty.
  EXPECT_EQ(Parse({"-XBarc.lzh"}).s.packArchive.view(), "ARC.LZH");
  EXPECT_TRUE(Parse({"-Xb"}).s.packArchive.empty());
}

// Byte 01h stands for a blank inside the word and is turned back into one. The text is taken up to
// the closing bracket and what follows it is dropped. Unlike patterns and paths it is not
// upper-cased.
TEST_F(CommandLineTest, ExternalCommandText) {
  struct Case {
    const char* word;
    const char* command;
  };
  // The literal is split before "foo" because a hex escape goes on as long as hex digits follow,
  // and "f" is one.
  const Case cases[] = {
      {"-X[cmd\x01/c\x01" "foo]rest", "cmd /c foo"},
      {"-X[lha\x01l", "lha l"},  // no closing bracket: up to the end
      {"-X[]", ""},
      {"-X[type\x01\x83]]", "type \x83]"},  // 835Dh is one character, not the bracket
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Parsed p = Parse({c.word});
    EXPECT_EQ(p.s.actionFlags, kExternalExec);
    EXPECT_EQ(p.s.externalCommand.view(), c.command);
  }
  Parsed longCommand = Parse({("-X[" + std::string(200, 'e') + "]").c_str()});
  // The command is cut at 127 characters, counted without "-X[" and the bracket.
  EXPECT_EQ(longCommand.s.externalCommand.view(), std::string(127, 'e'));

  // The two bytes of cmdchar are the opening and the closing character. With "{}" in place "[" has
  // no meaning any more, so -X[a] falls back to the plain standard form.
  std::memcpy(block.cmdchar, "{}", 2);
  EXPECT_EQ(Parse({"-X{a\x01" "b}"}).s.externalCommand.view(), "a b");
  EXPECT_EQ(Parse({"-X[a]"}).s.actionFlags, kContinuousExec | kExecStandard);
}

// -XDEL fills in the current directory only when -K has given no target, whichever of the two is
// read first.
TEST_F(CommandLineTest, TargetGivenByKWinsOverTheCurrentDirectoryOfX) {
  for (auto words : {std::vector<const char*>{"-K\\T", "-XDEL"}, std::vector<const char*>{"-XDEL", "-K\\T"}}) {
    SCOPED_TRACE(words[0]);
    EXPECT_EQ(Parse(words).s.targetPath.view(), "C:\\T");
  }
  // -B does the same as -XB: it packs, switches file management on and takes the current directory
  // as target.
  Parsed pack = Parse({"-Bname"});
  EXPECT_EQ(pack.s.actionFlags, kContinuousPack);
  EXPECT_TRUE(pack.s.Has(kFileManagement));
  EXPECT_EQ(pack.s.packArchive.view(), "NAME");
  EXPECT_EQ(pack.s.targetPath.view(), "C:\\WORK\\SRC");
}

TEST_F(CommandLineTest, OverLongInputsAreCut) {
  Parsed pattern = Parse({"ABCDEFGHIJKLMNOPQRSTUVWXYZ.C"});
  // A pattern holds 23 characters, so the cut comes after W and the extension is lost with the
  // rest.
  EXPECT_EQ(pattern.s.walkPatterns[0].view(), "ABCDEFGHIJKLMNOPQRSTUVW");
  // The file type is cut at 79 characters before the name part is taken.
  Parsed type = Parse({("D\\" + std::string(100, 'n')).c_str()});
  EXPECT_EQ(type.s.walkPatterns[0].view(), std::string(23, 'N'));
  // The first 79 characters are all "d", so the "\" is gone before the word is split. What is left
  // looks like a plain name and becomes the pattern, and no directory is stored.
  Parsed typeDir = Parse({(std::string(85, 'd') + "\\*.C").c_str()});
  EXPECT_EQ(typeDir.s.walkPatterns[0].view(), std::string(23, 'D'));
  EXPECT_TRUE(typeDir.s.subPath.empty());
  // A double-byte character that does not fit whole is left out.
  Parsed kanji = Parse({(std::string(22, 'A') + "\x95\x5C").c_str()});
  // 22 characters and the two bytes of the kanji make 24, one more than fits. Half of it would
  // leave a lone lead byte.
  EXPECT_EQ(kanji.s.walkPatterns[0].view(), std::string(22, 'A'));
  // subPath keeps the directories that fit whole and always ends in "\".
  Parsed sub = Parse({"AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\*.C"});
  // Each directory takes 9 characters with its "\". Three make 27, a fourth would make 36, more
  // than the 31 there is room for.
  EXPECT_EQ(sub.s.subPath.view(), "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\");
  Parsed oneLong = Parse({(std::string(40, 'x') + "\\*.C").c_str()});
  // When not even the first directory fits, it is cut to 30 characters, which leaves one for the
  // closing "\".
  EXPECT_EQ(oneLong.s.subPath.view(), std::string(30, 'X') + "\\");
}

// ODD and KANJI are set, yet get code 6 like a missing variable: a value has to begin like a path
// to count. Two different actions of -X give 7, and a NOT pattern is refused with 2 only for -XM
// and -XR.
TEST_F(CommandLineTest, CheckConflictsCodesAndPrecedence) {
  env.variables = {{"PATH", "C:\\DOS"}, {"ODD", "\x01" "C:\\DOS"}, {"KANJI", "\x95\x5C"}};
  struct Case {
    std::vector<const char*> words;
    int code;
  };
  // The later codes show the order of the checks: 7 replaces 5, 2 replaces both, and 6 replaces 1
  // and 5. A missing file type leaves the 1 of a lone -? standing, but with -K and -C added, 5 has
  // taken its place and 3 then replaces that.
  const Case cases[] = {
      {{"*.C"}, 0},
      {{}, 3},
      {{"-?"}, 1},
      {{"-?", "*.C"}, 1},
      {{"-K", "-C", "*.C"}, 5},
      {{"-XDEL", "-F", "*.C"}, 5},
      {{"-C", "-F", "*.C"}, 0},  // without file management
      {{"-X", "-XDEL", "*.C"}, 7},
      {{"-XS2", "-XCOPY", "*.C"}, 7},
      {{"-XCOPY", "-XDEL", "*.C"}, 7},
      {{"-XM", "~*.C"}, 2},
      {{"-XR", "~*.C", "*.H"}, 2},
      {{"-X", "~*.C"}, 0},
      {{"-P", "*.C"}, 0},
      {{"-PNONE", "*.C"}, 6},
      {{"-PODD", "*.C"}, 6},
      {{"-PKANJI", "*.C"}, 6},
      {{"-PNONE", "-R", "*.C"}, 7},
      // Later checks override earlier ones.
      {{"-K", "-C", "-XM", "-XCOPY", "~*.C"}, 2},
      {{"-K", "-C", "-XCOPY", "-XDEL", "*.C"}, 7},
      {{"-K", "-C"}, 3},
      {{"-?", "-K", "-C"}, 3},
      {{"-?", "-PNONE"}, 6},
      {{"-PNONE", "-K", "-C", "*.C"}, 6},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const char* w : c.words) line += std::string(w) + " ";
    SCOPED_TRACE(line);
    Parsed p = Parse(c.words);
    // The code is returned and also stored in the result; the two must agree, since RefusalMessage
    // works from the stored one when given settings and result.
    EXPECT_EQ(CheckConflicts(p.s, p.r), c.code);
    EXPECT_EQ(p.r.errorCode, c.code);
  }
}

// Converts with iconv directly and not with the finder's own charset code. The text must not be
// null, so it is called only for codes that have a message.
std::string ToUtf8(const char* sjis) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot stand in a
  // function that returns a string.
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string in(sjis);
  // Room for four bytes per input byte. Half-width katakana need the most here, three bytes of
  // UTF-8 for a single one.
  std::string out(in.size() * 4 + 4, '\0');
  char* inPtr = in.data();
  char* outPtr = out.data();
  std::size_t inLeft = in.size(), outLeft = out.size();
  // iconv moves both pointers and lowers both counts as it goes, so outLeft ends as the unused
  // room and the resize below keeps what was written.
  const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  EXPECT_NE(rc, static_cast<std::size_t>(-1)) << "not valid CP932";
  out.resize(out.size() - outLeft);
  return out;
}

TEST(UsageTextTest, IsTheUsageScreenInShiftJis) {
  const char* expected =
      "         *-*     Usage     *-*\r\n"
      "\r\n"
      " Venko [-option] [drive:] [path]filetype\r\n"
      "  -------------------------------------\r\n"
      "     全ドライブ\u3000           M\r\n"
      "     ＦＤＤリピート         R[N]\r\n"
      "     日  付           Dx/x/x[+|-...]\r\n"
      "     サイズ           Sxxxxx[+|-...]\r\n"
      "     時\u3000間           Tx:x:x[+|-...]\r\n"
      "     書庫内検索\u3000     L[filetype]\r\n"
      "     環境変数検索     P[環境変数名]\r\n"
      "     ファイルリスト   F[drive:path]\r\n"
      "     ファイル管理     K[drive:path]\r\n"
      "     連続実行         X[S|M|R][n]\r\n"
      "    - \uFF65 - \uFF65 - \uFF65 - \uFF65 - \uFF65 - \uFF65 - \uFF65 - \uFF65 -\r\n"
      "     検索ドライブ      drive:[...]\r\n"
      "     検索ファイル     [path]filetype\r\n"
      "    - \uFF65 - \uFF65 - \uFF65 - \uFF65 - \uFF65 - \uFF65 - \uFF65 - \uFF65 -\r\n"
      "     C|O,G,N,X[DEL|COPYku|Bfilename]\r\n"
      "                    \uFF65\r\n"
      "           --\uFF75\uFF8C\uFF9F\uFF7C\uFF6E\uFF9D名,--?,--+\r\n"
      "  -----------------------------------\r\n";
  // Compares characters, with the CR LF line ends included. The searches that follow look at the
  // bytes themselves: 83h and "u" (75h) are the ブ of 全ドライブ, just before the full-width blank.
  EXPECT_EQ(ToUtf8(kUsageText), expected);
  // The full-width blank is the two bytes 8140h, the dot the single byte A5h.
  EXPECT_NE(std::string(kUsageText).find("\x83u\x81@"), std::string::npos);
  EXPECT_NE(std::string(kUsageText).find(" \xA5\r\n"), std::string::npos);
}

TEST(RefusalMessageTest, TextsOfTheCodes) {
  EXPECT_EQ(ToUtf8(RefusalMessage(2)), "   [-XM|-XR] で NOT検索はできません.");
  EXPECT_EQ(ToUtf8(RefusalMessage(3)), "       filetype を指定して下さい.");
  EXPECT_EQ(ToUtf8(RefusalMessage(5)), " [-K|-X] と [-F|-C] は併用できません.");
  EXPECT_EQ(ToUtf8(RefusalMessage(6)), "       環境変数が見つかりません.");
  EXPECT_EQ(ToUtf8(RefusalMessage(7)), "   連続実行の指定が矛盾しています.");
  // 0, 1 and 4 have no text and give nullptr, so a caller must test the pointer before printing
  // it.
  EXPECT_EQ(RefusalMessage(0), nullptr);
  EXPECT_EQ(RefusalMessage(1), nullptr);
  EXPECT_EQ(RefusalMessage(4), nullptr);
}

// With -R a missing variable ends as code 7, the same as contradicting actions. The form that
// takes settings and result tells them apart and picks the text of code 6; for -XCOPY with -XDEL
// the text of 7 stays.
TEST_F(CommandLineTest, RefusalOfAMissingVariableUnderFloppyRepeatNamesTheVariable) {
  Parsed env7 = Parse({"-PNONE", "-R", "*.C"});
  ASSERT_EQ(CheckConflicts(env7.s, env7.r), 7);
  EXPECT_STREQ(RefusalMessage(env7.s, env7.r), RefusalMessage(6));
  Parsed conflict = Parse({"-XCOPY", "-XDEL", "-R", "*.C"});
  ASSERT_EQ(CheckConflicts(conflict.s, conflict.r), 7);
  EXPECT_STREQ(RefusalMessage(conflict.s, conflict.r), RefusalMessage(7));
  Parsed usage = Parse({"-?"});
  // The return value is not needed here, because the code is read from usage.r. It stays 1, and
  // the usage request has no refusal text.
  CheckConflicts(usage.s, usage.r);
  EXPECT_EQ(RefusalMessage(usage.s, usage.r), nullptr);
}

}  // namespace
}  // namespace venko
