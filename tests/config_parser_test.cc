// The configuration file's parser: settings, command and option blocks, the records they
// write, and every warning and error with its line.
#include "customizer/config_parser.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "machine/charset.h"
#include "support/sjis.h"

namespace venko {
namespace {

using testing::Sjis;

// Feeds small configuration texts to the parser and compares the settings, packed records,
// warnings and error line that come back with values written out by hand. A text goes through
// ParseInto, which splits it into lines, parses them into a ConfigState and gathers the warnings;
// Field and RecordBytes then read the state back, and Record builds the bytes to compare with. The
// state outlives a parse, so two ParseInto calls on one state act as two files of a run, and a
// check that relies on defaults needs a fresh state. The tests near the end call the text helpers
// and the message functions directly.
struct Parsed {
  ConfigResult result;
  std::vector<std::pair<int, int>> warnings;  // number, line
};

// Parses one file into the state, collecting the warnings.
Parsed ParseInto(ConfigState& state, const std::string& file) {
  Parsed parsed;
  ConfigLines lines(file);
  // Only the result member is assigned here, so the warnings the callback has added during the
  // parse survive the assignment.
  parsed.result = ParseConfigFile(lines, state, [&](int number, std::uint16_t line) {
    parsed.warnings.emplace_back(number, line);
  });
  return parsed;
}

// A bare braced list has no type to compare, and its commas would split a macro argument. The
// call's parentheses hold the pairs together and yield the same vector type as Parsed::warnings.
std::vector<std::pair<int, int>> Warnings(std::initializer_list<std::pair<int, int>> list) { return list; }

// The parameter is a reference to an array of exactly kBlockTextSize, so a pointer or a field of
// another size does not compile.
std::string Field(const char (&field)[kBlockTextSize]) { return std::string(BlockText(field)); }

// The record area's used bytes as text, NULs shown as "|0".
std::string RecordBytes(const ConfigState& state) {
  // The explicit length is needed because every record contains NULs: a string built from the
  // pointer alone would end at the first one. The NULs stay in the result as raw bytes, the same
  // way Record pushes them.
  return std::string(reinterpret_cast<const char*>(state.block.records), state.recordsUsed);
}

// Builds a record as two leading bytes, a length byte, then both texts, each closed by a NUL. The
// length counts the first text, its NUL and the second text but not the final NUL, so a record
// takes four bytes more than its length byte says: "*.C" with "vz $f" gives 3 + 1 + 5 = 9 and
// takes 13 bytes. For an option the two leading bytes are 80h and 0.
std::string Record(std::uint8_t wait, std::uint8_t action, const std::string& first, const std::string& second) {
  std::string r;
  r.push_back(static_cast<char>(wait));
  r.push_back(static_cast<char>(action));
  r.push_back(static_cast<char>(first.size() + 1 + second.size()));
  r += first;
  r.push_back('\0');
  r += second;
  r.push_back('\0');
  return r;
}

TEST(ConfigLines, LinesEndAfterLfAndLongLinesComeInPartsOf511) {
  // The sizes include the line ends: "a", CR and LF make 3, the 600 letters and their LF make 601,
  // split into 511 and 90, and the last line counts 1 without any LF.
  std::string file = "a\r\n" + std::string(600, 'x') + "\nb";
  ConfigLines lines(file);
  std::string_view line;
  std::vector<std::size_t> sizes;
  while (lines.Next(line)) sizes.push_back(line.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 511, 90, 1}));
  // A NUL ends the line for the parser; the bytes after it up to LF are still that line's.
  const std::string nulFile("ab\0cd\nef\n", 9);
  ConfigLines withNul(nulFile);
  ASSERT_TRUE(withNul.Next(line));
  EXPECT_EQ(line, "ab");
  ASSERT_TRUE(withNul.Next(line));
  EXPECT_EQ(line, "ef\n");
}

TEST(ConfigParser, TextSettings) {
  struct Case {
    std::string line;
    std::string editor;
  } cases[] = {
      {"editor = vz", "vz"},
      {"Editor=  mi  ", "mi  "},  // trailing blanks stay
      {"editor=", ""},
      {"editorial=ed", "ed"},  // a key is a prefix of the text before "="
      {"e d i t o r\t= vi", "vi"},
      {"editor = " + std::string(23, 'x'), std::string(23, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A fresh state for each case, so a value left by the previous line cannot hide a setting that
    // was not stored.
    ConfigState state;
    Parsed parsed = ParseInto(state, "set {\r\n" + c.line + "\r\n}\r\n");
    EXPECT_TRUE(parsed.result.Ok());
    EXPECT_TRUE(parsed.warnings.empty());
    EXPECT_EQ(Field(state.block.editor), c.editor);
    EXPECT_EQ(Field(state.block.pager), "miel");  // everything not named keeps its default
  }
  ConfigState state;
  ParseInto(state, "set {\npager=less\nlzh=lha2\nfilem=mc\nsaver=\nflist=found.lst\n}\n");
  EXPECT_EQ(Field(state.block.pager), "less");
  EXPECT_EQ(Field(state.block.lzh), "lha2");
  EXPECT_EQ(Field(state.block.filem), "mc");
  EXPECT_EQ(Field(state.block.saver), "");
  EXPECT_EQ(Field(state.block.flist), "found.lst");
}

TEST(ConfigParser, ATextOf24BytesIsAnErrorAtItsLine) {
  ConfigState state;
  Parsed parsed = ParseInto(state, "; settings\nset {\neditor=" + std::string(24, 'x') + "\n}\n");
  EXPECT_EQ(parsed.result.error, ConfigError::kSetTooLong);
  EXPECT_EQ(parsed.result.line, 3);
}

TEST(ConfigParser, NumberByteAndFlagSettings) {
  struct Case {
    const char* line;
    // The number is read up to the first character that does not belong to it, so "+12x" gives 12
    // and "abc" gives 0. It is kept in 16 bits and read back signed: 70000 returns as 4464, while
    // -2 stays -2.
    int swait;
    char notchar;
    // The two characters are taken by position. With a single one the closing character becomes
    // NUL instead of keeping its default, and an empty value clears both.
    char open, close;
    // The two switches treat unknown words in opposite ways. For graph, a value starting with "on"
    // leaves the flag clear and the others, even "no" or nothing, set it. For format, a value
    // starting with "off" sets the flag, so "no" leaves it clear. Case does not matter.
    int flags;
  } cases[] = {
      {"swait=60", 60, '~', '[', ']', 0},
      {"swait=abc", 0, '~', '[', ']', 0},
      {"swait=-2", -2, '~', '[', ']', 0},
      {"swait=70000", 70000 - 65536, '~', '[', ']', 0},
      {"swait=+12x", 12, '~', '[', ']', 0},
      {"notchar=!", 180, '!', '[', ']', 0},
      {"notchar=", 180, '\0', '[', ']', 0},
      {"cmdchar=<>", 180, '~', '<', '>', 0},
      {"cmdchar=(", 180, '~', '(', '\0', 0},
      {"cmdchar=", 180, '~', '\0', '\0', 0},
      {"graph=on", 180, '~', '[', ']', 0},
      {"graph=ONE", 180, '~', '[', ']', 0},
      {"graph=off", 180, '~', '[', ']', kBlockNoGraphics},
      {"graph=no", 180, '~', '[', ']', kBlockNoGraphics},
      {"graph=", 180, '~', '[', ']', kBlockNoGraphics},
      {"format=off", 180, '~', '[', ']', kBlockNoFormatCheck},
      {"format=Offline", 180, '~', '[', ']', kBlockNoFormatCheck},
      {"format=no", 180, '~', '[', ']', 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ConfigState state;
    Parsed parsed = ParseInto(state, std::string("set {\n") + c.line + "\n}\n");
    EXPECT_TRUE(parsed.result.Ok());
    EXPECT_EQ(BlockSwait(state.block), c.swait);
    EXPECT_EQ(state.block.notchar, c.notchar);
    EXPECT_EQ(state.block.cmdchar[0], c.open);
    EXPECT_EQ(state.block.cmdchar[1], c.close);
    EXPECT_EQ(BlockFlags(state.block), c.flags);
  }
}

TEST(ConfigParser, FlagsAreOnlyEverSetOverTheFilesOfARun) {
  ConfigState state;
  ParseInto(state, "set {\ngraph=OFF\n}\n");
  // Both calls share one state. "graph=ON" here leaves the bit from the first file in place rather
  // than clearing it, so a later file cannot undo an earlier "off".
  ParseInto(state, "set {\ngraph=ON\nformat=on\n}\n");
  EXPECT_EQ(BlockFlags(state.block), kBlockNoGraphics);
}

TEST(ConfigParser, SettingWarnings) {
  struct Case {
    std::string body;
    std::vector<std::pair<int, int>> warnings;
    // The state's warned mark is not the same as having warnings: number 2 sets it, number 3 is
    // reported without setting it. In the last case the unknown key is reported alone, and its
    // semicolon adds neither a number 2 nor the mark.
    bool warned;
  } cases[] = {
      {"color=1\n", Warnings({{3, 2}}), false},
      {"editor=vz ; comment\n", Warnings({{2, 2}}), true},
      {"\r\n", Warnings({{3, 2}}), false},  // a blank line with CR names no key
      {"\n", {}, false},                    // LF alone is skipped
      {"; comment\n", {}, false},
      {"editor\n", Warnings({{3, 2}}), false},  // a key without "=" sets nothing
      {"  set {\n", Warnings({{3, 2}}), false},  // no nesting inside a set block
      {"color=1 ; x\n", Warnings({{3, 2}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ConfigState state;
    Parsed parsed = ParseInto(state, "set {\n" + c.body + "}\n");
    EXPECT_TRUE(parsed.result.Ok());
    EXPECT_EQ(parsed.warnings, c.warnings);
    EXPECT_EQ(state.warned, c.warned);
  }
  ConfigState state;
  ParseInto(state, "set {\neditor=vz ; comment\n}\n");
  // A semicolon warning does not cut the text: the comment becomes part of the stored setting.
  EXPECT_EQ(Field(state.block.editor), "vz ; comment");
  ConfigState unchanged;
  ParseInto(unchanged, "set {\neditor\n}\n");
  EXPECT_EQ(Field(unchanged.block.editor), "vz");
}

TEST(ConfigParser, TheTopLevelTakesOnlyHeadersAtTheFirstByte) {
  ConfigState state;
  // «settings {» opens a set block; the text after "{" is not a setting; an indented header
  // and other lines are ignored.
  Parsed parsed = ParseInto(state, "hello\n  set {\nsettings { editor=vi }\npager=lv\n}\neditor=no\n");
  EXPECT_TRUE(parsed.result.Ok());
  EXPECT_EQ(Field(state.block.editor), "vz");
  EXPECT_EQ(Field(state.block.pager), "lv");
  // «set { editor=vz }» contains "}" but the block starts on the next line and runs to the
  // next line that holds "}".
  ConfigState oneLine;
  ParseInto(oneLine, "set { editor=vi }\npager=lv\n}\neditor=ed\n");
  EXPECT_EQ(Field(oneLine.block.pager), "lv");
  // "editor=ed" comes after the block has closed, so it is an ordinary top-level line and the
  // default remains.
  EXPECT_EQ(Field(oneLine.block.editor), "vz");
}

TEST(ConfigParser, CommandHeaders) {
  struct Case {
    const char* header;
    // A "p" directly after a letter repeats that letter's action bit in the wait byte: "ep" gives
    // 01h and 01h, "rp" gives 04h and 04h. For "bp" the wait byte stays 0. A blank before the "p"
    // breaks the pair and costs a warning. Without brackets the action is 07h, but empty brackets
    // give 0, so the two headers are not equal.
    std::uint8_t action, wait;
    int warnings;
  } cases[] = {
      {"command {", 0x07, 0x00, 0},
      {"COMMAND{", 0x07, 0x00, 0},
      {"command [ep] {", 0x01, 0x01, 0},
      {"command [e p] {", 0x01, 0x00, 1},
      {"command [bp] {", 0x40, 0x00, 0},
      {"command [] {", 0x00, 0x00, 0},
      {"command [XPAPRPSPUPLB|] {", 0x5F, 0x1F, 0},
      {"command [e,r] {", 0x05, 0x00, 1},
      {"command [eq9] {", 0x01, 0x00, 2},
      {"command { [r]", 0x07, 0x00, 0},  // "[" after "{" names no letters
      {"command [rp {", 0x04, 0x04, 2},  // no "]": the letters run to the line's end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    ConfigState state;
    Parsed parsed = ParseInto(state, std::string(c.header) + "\r\n*.C = vz $f\r\n}\r\n");
    EXPECT_TRUE(parsed.result.Ok());
    EXPECT_EQ(RecordBytes(state), Record(c.wait, c.action, "*.C", "vz $f"));
    EXPECT_EQ(static_cast<int>(parsed.warnings.size()), c.warnings);
    for (const auto& w : parsed.warnings) EXPECT_EQ(w, std::make_pair(1, 1));
    // Number 1 sets the warned mark, unlike number 3 from a set block. The record is still
    // written, with the letters that were understood.
    EXPECT_EQ(state.warned, c.warnings > 0);
    EXPECT_EQ(state.commandCount, 1);
  }
}

TEST(ConfigParser, CommandEntriesAndTheirContinuationLines) {
  ConfigState state;
  Parsed parsed = ParseInto(state, "command [ep] {\n*.DOC, *.TXT = $e $f\n*.C,\n*.H = vz $f\n}\n");
  EXPECT_TRUE(parsed.result.Ok());
  // The comma in "*.DOC, *.TXT" turns into one blank and the typed blank is dropped. In the second
  // entry the comma gives one blank and the joining of the two lines another, hence two.
  EXPECT_EQ(RecordBytes(state), Record(0x01, 0x01, "*.DOC *.TXT", "$e $f") + Record(0x01, 0x01, "*.C  *.H", "vz $f"));
  EXPECT_EQ(state.block.records[2], 17);
  // The first record's length byte is 17, so it takes 21 bytes and the second record's length byte
  // lies at 21 + 2.
  EXPECT_EQ(state.block.records[21 + 2], 14);
  EXPECT_EQ(state.commandCount, 2);

  struct Case {
    std::string body;
    // The first "=" ends the selector and later ones belong to the text, as in "x=y"; the selector
    // may be empty. Each continuation adds one blank, so the empty CR line between "*.A" and "*.B"
    // leaves two. Lines holding a comment, a lone "{" or just LF add nothing.
    std::string records;
  } cases[] = {
      // Blanks in the selector are removed; "|" separates like ","; a blank line with CR is
      // a continuation that adds an empty pattern.
      {"*.DOC *.TXT = x\n", Record(0x00, 0x07, "*.DOC*.TXT", "x")},
      {"*.A|*.B=  x  y \r\n", Record(0x00, 0x07, "*.A *.B", "x  y ")},
      {"*.A\r\n\r\n*.B=x\n", Record(0x00, 0x07, "*.A  *.B", "x")},
      {"; c\n{\n\n*.A=x\n", Record(0x00, 0x07, "*.A", "x")},
      {"=x\n", Record(0x00, 0x07, "", "x")},
      {"*.A=x=y\n", Record(0x00, 0x07, "*.A", "x=y")},
      {"*.A\n", ""},  // the end of the block drops an unfinished entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ConfigState one;
    EXPECT_TRUE(ParseInto(one, "command {\n" + c.body + "}\n").result.Ok());
    EXPECT_EQ(RecordBytes(one), c.records);
  }
  ConfigState cut;
  ParseInto(cut, "command {\n*.A,\n");
  // The file ends while the entry still waits for its "=", and the pending part is not written.
  EXPECT_EQ(cut.recordsUsed, 0u);
}

TEST(ConfigParser, SemicolonsInEntriesAndOptionsWarn) {
  ConfigState state;
  Parsed parsed = ParseInto(state, "command {\n*.A = x ; y\n}\noption [a] {\n-O ;\n}\n");
  EXPECT_TRUE(parsed.result.Ok());
  EXPECT_EQ(parsed.warnings, Warnings({{2, 2}, {6, 6}}));
  EXPECT_TRUE(state.warned);
  EXPECT_EQ(RecordBytes(state), Record(0, 0x07, "*.A", "x ; y") + Record(0x80, 0, "A", "-O ;"));
}

TEST(ConfigParser, OptionBlocks) {
  struct Case {
    std::string file;
    // Names are stored in upper case with their inner blanks. In the third case the text after "{"
    // is ignored, "-O" keeps its two trailing blanks but loses the tab, and joining the empty CR
    // line and then "-D1" adds one blank each, which makes four.
    std::string records;
  } cases[] = {
      {"option [ls dir] {\n-O\n-N\n}\n", Record(0x80, 0, "LS DIR", "-O -N")},
      {"option [x] {\n}\n", Record(0x80, 0, "X", "")},
      {"Option [ L* ] { -x\n\t  -O  \t\r\n\n{\n; c\n\r\n-D1\n}\n", Record(0x80, 0, " L* ", "-O    -D1")},
      {"option [src] {\n-L %1\n}\n", Record(0x80, 0, "SRC", "-L %1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ConfigState state;
    Parsed parsed = ParseInto(state, c.file);
    EXPECT_TRUE(parsed.result.Ok());
    EXPECT_EQ(RecordBytes(state), c.records);
    EXPECT_EQ(state.optionCount, 1);
    EXPECT_EQ(state.commandCount, 0);
  }
  ConfigState state;
  ParseInto(state, "option [ls dir] {\n-O\n-N\n}\n");
  // "LS DIR" is 6 bytes, its NUL 1 and "-O -N" 5, together 12.
  EXPECT_EQ(state.block.records[2], 12);
}

TEST(ConfigParser, AnOptionCutOffByTheEndOfItsFileIsNotRegistered) {
  ConfigState state;
  EXPECT_TRUE(ParseInto(state, "option [a] {\n-O\n").result.Ok());
  EXPECT_EQ(state.recordsUsed, 0u);
  EXPECT_EQ(state.optionCount, 0);
  // The same state is used again to show that the unfinished option leaves nothing behind: the
  // next file's record starts at the first byte of the area.
  ParseInto(state, "command {\n*.C=vz\n}\n");
  EXPECT_EQ(RecordBytes(state), Record(0, 0x07, "*.C", "vz"));
}

TEST(ConfigParser, RecordsOfLaterFilesFollowWithoutAGap) {
  ConfigState state;
  ParseInto(state, "option [a] {\n-O\n}\n");
  ParseInto(state, "command [r] {\n*.C=vz\n}\n");
  // The option record takes 4 + 1 + 1 + 2 = 8 bytes, so the second file's record begins at byte 8.
  EXPECT_EQ(RecordBytes(state), Record(0x80, 0, "A", "-O") + Record(0, 0x04, "*.C", "vz"));
}

TEST(ConfigParser, ErrorsAndTheLinesTheyName) {
  struct Case {
    std::string file;
    // The codes ending in InCommand also serve for option blocks: a command or set line inside an
    // option gives the same code as inside a command. An option inside an option has a code of its
    // own.
    ConfigError error;
    int line;
  } cases[] = {
      {"; x\nset\n", ConfigError::kSetNoBrace, 2},
      {"command [e]\n", ConfigError::kCommandNoBrace, 1},
      {"option [a]\n", ConfigError::kOptionNoBracket, 1},
      {"option {\n", ConfigError::kOptionNoBracket, 1},
      {"option [a {\n", ConfigError::kOptionNoBracket, 1},
      {"option ] [ {\n", ConfigError::kOptionNoBracket, 1},  // the "]" must follow the "["
      {"command {\n*.C=x\ncommand [e] {\n", ConfigError::kCommandInCommand, 3},
      {"command {\nsetup.exe\n", ConfigError::kSetInCommand, 2},  // a prefix test
      {"command {\nOPTION [a] {\n", ConfigError::kOptionInCommand, 2},
      {"option [a] {\ncommand [e] {\n", ConfigError::kCommandInCommand, 2},
      {"option [a] {\nset {\n", ConfigError::kSetInCommand, 2},
      {"option [a] {\n-O\noptions\n", ConfigError::kOptionInOption, 3},
      {"command {\n*.C=" + std::string(251, 'x') + "\n", ConfigError::kEntryTooLong, 2},
      {"command {\n*.C=" + std::string(250, 'x') + "\n}\nset\n", ConfigError::kSetNoBrace, 4},  // 254 is accepted
      {"command {\n" + std::string(200, 'a') + "\n" + std::string(60, 'b') + "\n", ConfigError::kEntryTooLong, 3},
      {"option [" + std::string(255, 'a') + "] {\n", ConfigError::kOptionTooLong, 1},
      {"option [" + std::string(100, 'a') + "] {\n" + std::string(100, 'b') + "\n" + std::string(60, 'c') + "\n}\n",
       ConfigError::kOptionTooLong, 4},
      // A line of 600 bytes is two lines: the header after it is on line 3.
      {std::string(599, 'x') + "\nset\n", ConfigError::kSetNoBrace, 3},
      // The second part of a long line is treated by its own first byte.
      {std::string(511, 'x') + "set\n", ConfigError::kSetNoBrace, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.substr(0, 60));
    ConfigState state;
    Parsed parsed = ParseInto(state, c.file);
    EXPECT_EQ(parsed.result.error, c.error);
    EXPECT_EQ(parsed.result.line, c.line);
  }
}

TEST(ConfigParser, TheAreaHoldsRecordsBelow2984Bytes) {
  // With 2900 bytes taken, a record of 84 bytes is refused and the message names the line
  // before the entry's "=" line; one of 83 bytes is accepted.
  for (int size : {83, 84}) {
    SCOPED_TRACE(size);
    ConfigState state;
    state.recordsUsed = 2900;
    // The 4 stands for the three leading bytes and the final NUL, the 9 for the selector and its
    // NUL. Size 83 therefore needs 70 letters and fills the area to 2983, while 84 needs 71 and
    // would reach 2984.
    std::string templ(static_cast<std::size_t>(size - 4 - 9), 't');  // selector "*.A  *.B" and its NUL
    Parsed parsed = ParseInto(state, "command {\n*.A,\n*.B=" + templ + "\n}\n");
    if (size == 83) {
      EXPECT_TRUE(parsed.result.Ok());
      EXPECT_EQ(state.recordsUsed, 2983u);
    } else {
      EXPECT_EQ(parsed.result.error, ConfigError::kAreaFull);
      EXPECT_EQ(parsed.result.line, 2);
      // A refused record leaves the used size as it was, so the records before it stay valid.
      EXPECT_EQ(state.recordsUsed, 2900u);
    }
  }
  ConfigState options;
  options.recordsUsed = 2980;
  Parsed parsed = ParseInto(options, "\noption [a] {\n-O\n}\n");
  EXPECT_EQ(parsed.result.error, ConfigError::kAreaFull);
  EXPECT_EQ(parsed.result.line, 3);
}

TEST(ConfigParser, ManyRecordsFillTheAreaAndNeverPassIt) {
  std::string file = "command {\n";
  // Each entry makes a record of 4 + 3 + 1 + 240 = 248 bytes; a thirteenth would end at 3224, past
  // the limit.
  for (int i = 0; i < 40; ++i) file += "*.A=" + std::string(240, 'x') + "\n";
  ConfigState state;
  Parsed parsed = ParseInto(state, file);
  EXPECT_EQ(parsed.result.error, ConfigError::kAreaFull);
  EXPECT_LT(state.recordsUsed, kRecordAreaLimit);
  EXPECT_EQ(state.commandCount, 12);  // 12 records of 248 bytes take 2976
  // Bytes beyond the used size must still be zero, which shows that the refused record was not
  // partly copied. ASSERT stops at the first wrong byte instead of reporting each one.
  for (std::size_t i = state.recordsUsed; i < kBlockRecordAreaSize; ++i) ASSERT_EQ(state.block.records[i], 0);
}

TEST(ConfigParser, DoubleByteCharactersKeepTheirTrailBytes) {
  // ポ is 83h 7Ch and マ 83h 7Dh: their trail bytes are "|" and "}" but no separators.
  ConfigState state;
  // Taken byte by byte, the 7Dh in the editor's name would count as the end of the set block, and
  // the 7Ch in the selector would be turned into a blank.
  Parsed parsed = ParseInto(state, Sjis("set {\neditor=マ\n}\ncommand {\nポ*.TXT=vz $f\n}\noption [ポ] {\n-O\n}\n"));
  EXPECT_TRUE(parsed.result.Ok());
  EXPECT_EQ(Field(state.block.editor), Sjis("マ"));
  EXPECT_EQ(RecordBytes(state), Record(0, 0x07, Sjis("ポ*.TXT"), "vz $f") + Record(0x80, 0, Sjis("ポ"), "-O"));
}

TEST(ConfigParser, BadInputGivesWarningsOrErrorsButNeverPassesTheArea) {
  const std::string inputs[] = {
      "",
      std::string("set {\n\0editor=vi\n}\n", 19),  // the line ends at its NUL: no key
      "set {\reditor=vi\r}\r",                    // CR alone ends no line
      std::string(100000, 'x'),
      "command {\n" + std::string(100000, '='),
      std::string("\xff\xfe\x81\n\x82", 5),
  };
  for (const std::string& input : inputs) {
    ConfigState state;
    // The result is dropped because some of these inputs may end in an error and others in
    // warnings; what must hold for all of them is the size limit checked next.
    ParseInto(state, input);
    EXPECT_LT(state.recordsUsed, kRecordAreaLimit);
  }
  ConfigState nul;
  Parsed parsed = ParseInto(nul, inputs[1]);
  // A line cut to nothing by its NUL is reported like a line without a key, whereas a line of LF
  // alone is skipped silently.
  EXPECT_EQ(parsed.warnings, Warnings({{3, 2}}));
  EXPECT_EQ(Field(nul.block.editor), "vz");
  ConfigState cr;
  ParseInto(cr, inputs[2]);
  // With no LF the whole input is one line, a set header, and what follows its "{" is not read as
  // a setting.
  EXPECT_EQ(Field(cr.block.editor), "vz");
}

TEST(ConfigParser, NormalizeEntryAndTrimBodyLine) {
  // Before the first "=", blanks and tabs go and a comma becomes one blank. The "=" becomes the
  // byte 01h, blanks right after it are skipped, and the rest keeps its blanks up to the line end.
  EXPECT_EQ(NormalizeEntry(" *.C , *.H\t=\t  vz  $f \r\n"), "*.C *.H\x01vz  $f ");
  // A 01h already in the input on either side of the "=" is dropped, so the one in the result
  // marks the "=" and nothing else.
  EXPECT_EQ(NormalizeEntry("a|b\x01=\x01x"), "a b\x01x");
  EXPECT_EQ(NormalizeEntry("no separator \r\n"), "noseparator");
  EXPECT_EQ(NormalizeEntry("k=   "), "k\x01");
  // Tabs go even in the middle of the line, but the blank before the line end stays; the joined
  // option texts get their extra blanks from this.
  EXPECT_EQ(TrimBodyLine(" \t -O\t-N \r\n"), "-O-N ");
  EXPECT_EQ(TrimBodyLine("\r\n"), "");
  // The lookup takes text that NormalizeEntry has already produced, with 01h after the key. A
  // longer word that starts with a key matches it, a shortened key such as "edit" does not.
  EXPECT_EQ(LookupSetKey("EDITORIAL\x01x"), SetKey::kEditor);
  EXPECT_EQ(LookupSetKey("edit\x01x"), SetKey::kUndefined);
  EXPECT_EQ(LookupSetKey("cmdChar\x01<>"), SetKey::kCmdchar);
}

TEST(ConfigParser, WarningAndErrorTexts) {
  EXPECT_EQ(WarningText(1, 7, ""),
            Sjis("  command 行 [] 中に未定義文字が含まれています.\n  [] の中を確認して下さい( 7 行).\n\n"));
  EXPECT_EQ(WarningText(2, 12, ""), Sjis("  登録コマンド中に ; が含まれています.\n  コメントなら削除して下さい( 12 行)\n\n"));
  EXPECT_EQ(WarningText(3, 3, ""), Sjis("  set の {} 中に未定義文字列が含まれています.\n  {} の中を確認して下さい( 3 行)\n\n"));
  EXPECT_EQ(WarningText(4, 0, ""),
            Sjis("  登録コマンドが発見できません.\n  前バージョンまでの Venko.cfg は使用できません.\n\n"));
  // The file name appears in this text alone; the other warnings are given an empty one.
  EXPECT_EQ(WarningText(5, 0, "Venko2.cfg"), Sjis("  同名ファイルが指定されています( Venko2.cfg ).\n\n"));
  EXPECT_EQ(WarningText(6, 9, ""), Sjis("  option 中に ; が含まれています.\n  コメントなら削除して下さい( 9 行)\n\n"));
  struct Case {
    ConfigError error;
    const char* utf8;
  } cases[] = {
      {ConfigError::kCommandNoBrace, "  command 行に [],{ が見つかりません.\n  登録コマンドのフォーマットを確認して下さい( 5 行).\n"},
      {ConfigError::kEntryTooLong, "  登録コマンドの字数オーバーです.\n  最大255文字です( 5 行).\n"},
      {ConfigError::kAreaFull, "  登録コマンド用の容量をオーバーしました.\n  登録コマンドの数を減らして下さい.\n   5 行までは登録可能です.\n"},
      {ConfigError::kCommandInCommand, "  command 行中に command 行があります.\n  { , } の数を確認して下さい( 5 行).\n"},
      {ConfigError::kSetInCommand, "  command 行中に set 行があります.\n  { , } の数を確認して下さい( 5 行).\n"},
      {ConfigError::kSetNoBrace, "  set 行に { が見つかりません.\n  登録コマンドのフォーマットを確認して下さい( 5 行).\n"},
      {ConfigError::kSetTooLong, "  set {} 中に字数オーバーがあります.\n  最大23文字です( 5 行).\n"},
      {ConfigError::kOptionNoBracket, "  option 行に [],{ が見つかりません.\n  登録コマンドのフォーマットを確認して下さい( 5 行).\n"},
      {ConfigError::kOptionTooLong, "  option の字数オーバーです.\n  最大255文字です( 5 行).\n"},
      {ConfigError::kOptionInCommand, "  command 行中に option 行があります.\n  { , } の数を確認して下さい( 5 行).\n"},
      {ConfigError::kOptionInOption, "  option 行中に option 行があります.\n  { , } の数を確認して下さい( 5 行).\n"},
      {ConfigError::kNotInShiftJis, "  Shift-JIS にない文字が含まれています.\n  その文字を確認して下さい( 5 行).\n"},
  };
  // The texts are kept in UTF-8 here and converted, since the functions return Shift-JIS bytes.
  // The area-full text says that entries up to the given line fit, which is why that error names
  // the line before the refused record is completed.
  for (const Case& c : cases) EXPECT_EQ(ErrorText(c.error, 5), Sjis(c.utf8));
}

}  // namespace
}  // namespace venko
