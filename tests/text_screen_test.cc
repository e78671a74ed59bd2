/*
 * Feeds byte strings to a TextScreen and checks the cells, cursor, attribute and observer events
 * that result. Bytes go in through WriteConsole or WriteStandardOutput and are read back with At,
 * Row and RowText, where RowText leaves out trailing blanks and attributes. The fixture tests
 * share one screen per test with a recorder attached, so some clear the event list or the screen
 * midway to drop what earlier writes left. The last two tests use no observer: they send the same
 * bytes through both write calls on two fresh screens and require equal rows and cursor.
 */
#include "machine/text_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace venko {
namespace {

// Records what the screen tells its observer, in order.
class RecordingObserver : public ScreenObserver {
 public:
  explicit RecordingObserver(const TextScreen& screen) : screen_(screen) {}
  void RowScrolledOut(const ScreenRow& row) override {
    // The row is passed before it is dropped: it is still row 0 of the screen.
    EXPECT_EQ(row, screen_.Row(0));
    // The text is copied into the event here, so the record stays valid after the row is dropped.
    // A first row holding L0 is recorded as "out:L0".
    events.push_back("out:" + TextScreen::RowText(row));
  }
  void RowChanged(int row) override { events.push_back("changed:" + std::to_string(row)); }
  void ScreenReplaced() override { events.push_back("replaced"); }
  void Bell() override { events.push_back("bell"); }

  std::vector<std::string> events;

 private:
  // A reference, so the screen must outlive the recorder. RowScrolledOut reads it in the middle of
  // a write.
  const TextScreen& screen_;
};

class TextScreenTest : public ::testing::Test {
 protected:
  // The body runs after both members are built, so the recorder is complete when the screen gets
  // its address.
  TextScreenTest() { screen.SetObserver(&observer); }
  TextScreen screen;
  // Must stay declared after screen, because members are built in declaration order and this one
  // binds to it.
  RecordingObserver observer{screen};
};

TEST_F(TextScreenTest, WritingTheLastColumnWrapsAtOnceSoAnEightyColumnLineNeedsNoLineEnd) {
  const std::string line(80, 'a');
  screen.WriteConsole(line);
  EXPECT_EQ(screen.CursorColumn(), 0);
  EXPECT_EQ(screen.CursorRow(), 1);
  // The text starts on row 1 straight away. Had the wrap waited for the next character, the checks
  // above would have found the cursor still on row 0.
  screen.WriteConsole("next\r\n");
  EXPECT_EQ(screen.RowText(0), line);
  EXPECT_EQ(screen.RowText(1), "next");
  EXPECT_EQ(screen.RowText(2), "");
  EXPECT_EQ(screen.CursorRow(), 2);
}

// After "ab" the cursor is in column 2. A console line feed goes down in that column, giving two
// blanks before "cd", while standard output starts "cd" at column 0.
TEST_F(TextScreenTest, ConsoleLineFeedKeepsTheColumnStandardOutputAddsCarriageReturn) {
  screen.WriteConsole("ab\ncd");
  EXPECT_EQ(screen.RowText(1), "  cd");
  screen.Clear();
  screen.WriteStandardOutput("ab\ncd");
  EXPECT_EQ(screen.RowText(0), "ab");
  EXPECT_EQ(screen.RowText(1), "cd");
  EXPECT_EQ(screen.CursorColumn(), 2);
}

TEST_F(TextScreenTest, ScrollTellsChangesFirstThenTheRowLeavingThenTheNewBottomRow) {
  // The last of the 25 lines gets no line end, since a line feed on row 24 would already scroll L0
  // out.
  for (int i = 0; i < 25; ++i) screen.WriteConsole("L" + std::to_string(i) + (i < 24 ? "\r\n" : ""));
  observer.events.clear();
  screen.WriteConsole("!\r\nM");
  // The "!" changes row 24, and that must be told before the scroll, while the number 24 still
  // means the L24 row. The second "changed:24" is the new bottom row with "M".
  const std::vector<std::string> expected = {"changed:24", "out:L0", "changed:24"};
  EXPECT_EQ(observer.events, expected);
  EXPECT_EQ(screen.RowText(0), "L1");
  EXPECT_EQ(screen.RowText(23), "L24!");
  EXPECT_EQ(screen.RowText(24), "M");
  EXPECT_EQ(screen.CursorRow(), 24);
}

TEST_F(TextScreenTest, ManyScrollsKeepTheRowsInOrder) {
  for (int i = 0; i < 1000; ++i) screen.WriteStandardOutput("line " + std::to_string(i) + "\n");
  EXPECT_EQ(screen.RowText(0), "line 976");
  EXPECT_EQ(screen.RowText(23), "line 999");
  EXPECT_EQ(screen.RowText(24), "");
  // Second from the end, because one more event follows the last row that scrolls out.
  EXPECT_EQ(observer.events[observer.events.size() - 2], "out:line 975");
}

TEST_F(TextScreenTest, DoubleByteCharactersTakeTwoCellsExceptTheOneCellCodes) {
  // The literal is split before "AB" because A and B are hex digits and would be read as part of
  // the \x99 escape. The cells are columns 0-1, 2, 3, 4 and 5, which leaves the cursor at 6.
  screen.WriteConsole("\x8a\xbf" "\x86\x99" "AB" "\x86\x98");  // 漢, », "AB", «
  EXPECT_EQ(screen.At(0, 0), (Cell{0x8ABF, kAttrByteWhite, CellPart::kLeftHalf}));
  EXPECT_EQ(screen.At(1, 0), (Cell{0x8ABF, kAttrByteWhite, CellPart::kRightHalf}));
  EXPECT_EQ(screen.At(2, 0), (Cell{0x8699, kAttrByteWhite, CellPart::kSingle}));
  EXPECT_EQ(screen.At(3, 0).code, 'A');
  EXPECT_EQ(screen.At(5, 0), (Cell{0x8698, kAttrByteWhite, CellPart::kSingle}));
  EXPECT_EQ(screen.CursorColumn(), 6);
  EXPECT_EQ(screen.RowText(0), "\x8a\xbf\x86\x99" "AB\x86\x98");
}

TEST_F(TextScreenTest, CellCountsOfSingleBytes) {
  // Half-width katakana, 80h, A0h and FDh-FFh are one-cell bytes, not lead bytes.
  screen.WriteConsole("\xb1\x80\xa0\xfd\xfe\xff");
  // The column alone proves little: lead and trail pairs taking two cells each would also end at
  // 6. The cell checks below tell the two apart.
  EXPECT_EQ(screen.CursorColumn(), 6);
  EXPECT_EQ(screen.At(0, 0), (Cell{0xB1, kAttrByteWhite, CellPart::kSingle}));
  EXPECT_EQ(screen.At(5, 0).code, 0xFF);
}

TEST_F(TextScreenTest, SplitWritesJoinLeadAndTrailByte) {
  // A lead byte at the end of a write is held until the next write shows what follows it.
  screen.WriteConsole("\x82");
  screen.WriteConsole("\xa0");
  EXPECT_EQ(screen.At(0, 0), (Cell{0x82A0, kAttrByteWhite, CellPart::kLeftHalf}));
  EXPECT_EQ(screen.CursorColumn(), 2);
}

TEST_F(TextScreenTest, LeadByteWithoutTrailByteIsACellOfItsOwn) {
  // The line feed cannot be a trail byte, so 82h is written alone in column 0 and the line feed
  // still acts. It keeps column 1, which puts "x" at column 1 of row 1.
  screen.WriteConsole("\x82\nx");
  EXPECT_EQ(screen.At(0, 0), (Cell{0x82, kAttrByteWhite, CellPart::kSingle}));
  EXPECT_EQ(screen.At(1, 1).code, 'x');
}

TEST_F(TextScreenTest, TwoCellCharacterAtColumnEightyGoesToTheNextRow) {
  screen.MoveCursor(79, 0);
  screen.WriteConsole("\x8a\xbf");
  EXPECT_EQ(screen.At(79, 0), Cell{});
  EXPECT_EQ(screen.At(0, 1).part, CellPart::kLeftHalf);
  EXPECT_EQ(screen.CursorColumn(), 2);
  EXPECT_EQ(screen.CursorRow(), 1);
  // A one-cell code fits there.
  screen.MoveCursor(79, 2);
  screen.WriteConsole("\x86\x99");
  EXPECT_EQ(screen.At(79, 2).code, 0x8699);
  EXPECT_EQ(screen.CursorRow(), 3);
}

TEST_F(TextScreenTest, OverwritingHalfACharacterBlanksTheOtherHalf) {
  // The two characters fill columns 0-1 and 2-3. The "x" replaces a left half, so column 1 must
  // turn blank, or a right half would stand without its partner.
  screen.WriteConsole("\x8a\xbf\x8a\xbf\rx");
  EXPECT_EQ(screen.At(0, 0).code, 'x');
  EXPECT_EQ(screen.At(1, 0), Cell{});
  screen.WriteConsole("\x1b[1;4Hy");  // on the right half of the second character
  EXPECT_EQ(screen.At(2, 0), Cell{});
  EXPECT_EQ(screen.At(3, 0).code, 'y');
  EXPECT_EQ(screen.RowText(0), "x  y");
}

TEST_F(TextScreenTest, ControlBytes) {
  // The backspace moves onto "b" and "c" overwrites it, the bell takes no cell, and the tab goes
  // from column 3 to column 8, leaving five blanks before "e".
  screen.WriteConsole("ab\bc\x07" "d\te");
  EXPECT_EQ(screen.RowText(0), "acd     e");
  EXPECT_EQ(std::count(observer.events.begin(), observer.events.end(), "bell"), 1);
  // A backspace in column 0 stays there, so 01h lands in the first cell.
  screen.WriteConsole("\r\b\x01\x7f");
  EXPECT_EQ(screen.At(0, 0).code, 0x01);  // other control bytes are characters
  EXPECT_EQ(screen.At(1, 0).code, 0x7F);
}

TEST_F(TextScreenTest, GraphicRenditionSetsThePc98Attribute) {
  struct Case {
    const char* sequence;
    std::uint8_t attribute;
  };
  // Colours replace the top three bits: 31 gives 0x41 and 34 gives 0x21. 4, 5 and 7 add 0x08, 0x02
  // and 0x04, 8 clears the lowest bit, and 1 changes nothing. A background colour becomes that
  // colour reversed, so 41 equals 31;7, or 0x45.
  const Case cases[] = {
      {"\x1b[m", 0xE1},    {"\x1b[0m", 0xE1},   {"\x1b[30m", 0x01},    {"\x1b[31m", 0x41},
      {"\x1b[32m", 0x81},  {"\x1b[33m", 0xC1},  {"\x1b[34m", 0x21},    {"\x1b[35m", 0x61},
      {"\x1b[36m", 0xA1},  {"\x1b[37m", 0xE1},  {"\x1b[1m", 0xE1},     {"\x1b[4m", 0xE9},
      {"\x1b[5m", 0xE3},   {"\x1b[7m", 0xE5},   {"\x1b[8m", 0xE0},     {"\x1b[41m", 0x45},
      {"\x1b[31;7m", 0x45}, {"\x1b[7m\x1b[36m", 0xA5}, {"\x1b[5;32m\x1b[m", 0xE1},
      {"\x1b[33;0;34m", 0x21},
  };
  for (const Case& c : cases) {
    // Skips the escape byte so that the trace is printable.
    SCOPED_TRACE(c.sequence + 1);
    screen.Clear();
    // Renditions add up, as "7" then "36" giving 0xA5 shows, so each case must start from the same
    // attribute.
    screen.SetAttribute(kAttrByteWhite);
    screen.WriteConsole(std::string(c.sequence) + "X");
    EXPECT_EQ(screen.Attribute(), c.attribute);
    EXPECT_EQ(screen.At(0, 0), (Cell{'X', c.attribute, CellPart::kSingle}));
    EXPECT_EQ(screen.RowText(0), "X");
  }
}

TEST_F(TextScreenTest, EraseLineKeepsTheCursor) {
  screen.WriteConsole("abcdef\r\nxyz");
  screen.MoveCursor(3, 0);
  screen.WriteConsole("\x1b[K");
  EXPECT_EQ(screen.RowText(0), "abc");
  screen.WriteConsole("\x1b[2K");
  EXPECT_EQ(screen.RowText(0), "");
  EXPECT_EQ(screen.CursorColumn(), 3);
  EXPECT_EQ(screen.CursorRow(), 0);
  EXPECT_EQ(screen.RowText(1), "xyz");
  // Unlike the line erases, which left the cursor at column 3, erasing the whole screen also
  // brings it back to column 0.
  screen.WriteConsole("\x1b[2J");
  EXPECT_EQ(screen.RowText(1), "");
  EXPECT_EQ(screen.CursorColumn(), 0);
}

// Parameters are row first and 1-based, so 3;7 ends at column 6, row 2. A missing count means 1,
// and moves stop at the edges: 40 up from row 5 gives row 0. ESC = takes row and column as bytes
// offset by 20h, so 21h 25h is row 1, column 5.
TEST_F(TextScreenTest, CursorSequences) {
  struct Case {
    const char* sequence;
    int column;
    int row;
  };
  // The cursor starts at column 11, row 6 (1-based).
  const Case cases[] = {
      {"\x1b[H", 0, 0},        {"\x1b[3;7H", 6, 2},    {"\x1b[99;99H", 79, 24},
      {"\x1b[A", 10, 4},       {"\x1b[3A", 10, 2},     {"\x1b[40A", 10, 0},
      {"\x1b[2B", 10, 7},      {"\x1b[5C", 15, 5},     {"\x1b[D", 9, 5},
      {"\x1b[s\x1b[H\x1b[u", 10, 5},                    {"\x1b=\x21\x25", 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sequence + 1);
    screen.MoveCursor(10, 5);
    screen.WriteConsole(c.sequence);
    EXPECT_EQ(screen.CursorColumn(), c.column);
    EXPECT_EQ(screen.CursorRow(), c.row);
  }
}

TEST_F(TextScreenTest, MalformedEscapesAreSwallowed) {
  struct Case {
    const char* bytes;
    std::string row;
  };
  // The expected row shows how much each sequence swallows. An unknown one loses just its two
  // bytes, so after ESC ] the rest is text, and the 07h in it leaves no cell. The huge count must
  // neither overflow nor wrap: it stops at column 79, where "X" still fits.
  const Case cases[] = {
      {"a\x1bZb", "ab"},                                // unknown two-byte sequence
      {"\x1b[?25lX", "X"},                              // private marker
      {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12mX", "X"},       // too many parameters
      {"\x1b[99999999999999999999CX", std::string(79, ' ') + "X"},  // huge count: last column
      {"\x1b[12\rX", "X"},                              // a control byte ends it
      {"\x1b[\x82\xa0", "\x82\xa0"},                    // so does a character byte
      {"\x1b]2;title\x07X", "2;titleX"},                // OSC is no sequence here: text
      {"\x1b\x1b[31mX", "X"},                           // ESC restarts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    screen.Clear();
    screen.WriteConsole(c.bytes);
    EXPECT_EQ(screen.RowText(0), c.row);
  }
}

TEST_F(TextScreenTest, AnEscapeSequenceMaySpanWrites) {
  // The parser state has to survive between calls, and so does the half-read number: "3" and "1"
  // must join to 31, which gives 0x41.
  screen.WriteConsole("\x1b");
  screen.WriteConsole("[3");
  screen.WriteConsole("1mX");
  EXPECT_EQ(screen.At(0, 0), (Cell{'X', 0x41, CellPart::kSingle}));
}

TEST_F(TextScreenTest, RestoreGivesBackRowsCursorAndAttribute) {
  screen.WriteConsole("first\r\n\x1b[36msecond");
  const ScreenSnapshot saved = screen.Save();
  // Starting on row 1, 23 of the 30 line feeds reach the bottom and 7 scroll, so "first" has left
  // the screen and can come back from the snapshot alone.
  for (int i = 0; i < 30; ++i) screen.WriteStandardOutput("other\n");
  screen.SetAttribute(0x41);
  observer.events.clear();
  screen.Restore(saved);
  // A restore is told as one replacement, with no event for single rows.
  EXPECT_EQ(observer.events, std::vector<std::string>{"replaced"});
  EXPECT_EQ(screen.RowText(0), "first");
  EXPECT_EQ(screen.RowText(1), "second");
  EXPECT_EQ(screen.RowText(2), "");
  EXPECT_EQ(screen.CursorColumn(), 6);
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.Attribute(), 0xA1);
  EXPECT_EQ(screen.Save().rows, saved.rows);
}

}  // namespace
}  // namespace venko

namespace venko {
namespace {

// Plain ASCII goes into the cells in runs; standard output without LF takes every byte
// alone, so the two must leave the same screen.
TEST(TextScreenRuns, AsciiRunsLeaveTheSameCellsAsSingleBytes) {
  const std::string kanji = "\x8a\xbf\x8e\x9a";  // two two-cell characters
  // No case may hold a line feed, since the two write calls treat it differently. In the first,
  // "ab" lands on columns 1 and 2, splitting two characters, so columns 0 and 3 must turn blank.
  const std::string cases[] = {
      kanji + kanji + "\r" + "\x1b[1C" + "ab",  // a run starting on a right half, ending on a left half
      kanji + "\r" + "abc",                     // a run covering a character exactly, then more
      std::string(79, 'x') + kanji + "tail",    // a run up to the last column, then a wrap
      std::string(200, 'y') + "\x1b[31mred" + "\x86\x99" + "z",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    TextScreen runs;
    TextScreen single;
    runs.WriteConsole(bytes);
    single.WriteStandardOutput(bytes);
    for (int row = 0; row < TextScreen::kRows; ++row) {
      EXPECT_EQ(runs.Row(row), single.Row(row)) << "row " << row;
    }
    EXPECT_EQ(runs.CursorColumn(), single.CursorColumn());
    EXPECT_EQ(runs.CursorRow(), single.CursorRow());
  }
}

// Runs are taken sixteen and eight bytes at a time: a byte that breaks a run, wherever it
// stands in those steps and wherever the run begins, leaves the cells that bytes taken one by
// one leave, in the attribute in force.
TEST(TextScreenRuns, ABreakAnywhereInARunLeavesTheSameCells) {
  // 1Fh and 7Fh lie just outside the run characters 20h to 7Eh, so they test both ends of the
  // range check.
  const std::string breakers[] = {
      std::string(1, '\x1f'), "\x7f", "\x80", "\xff", "\xb1",  // control, DEL, lone bytes, a kana
      "\x8a\xbf",                                         // a two-cell character
      "\x1b[33m",                                         // a colour change inside the run
      "\r",
  };
  for (const std::string& breaker : breakers) {
    for (int start : {0, 3, 17}) {
      for (int at = 0; at < 50; ++at) {
        // Going through unsigned char prints 80h as 128 where plain char is signed.
        SCOPED_TRACE(testing::Message() << "breaker " << static_cast<int>(static_cast<unsigned char>(breaker[0]))
                                        << " start " << start << " at " << at);
        std::string run;
        // Steps of 7 modulo 95 stay within 20h to 7Eh and give 60 different characters, since 7
        // and 95 share no factor. A lost, doubled or shifted cell therefore shows up.
        for (int i = 0; i < 60; ++i) run.push_back(static_cast<char>(' ' + (i * 7) % 95));
        run.insert(static_cast<std::size_t>(at), breaker);
        // Columns are 1-based here, so start 17 is sent as 18. The green attribute, 0x81, differs
        // from the default, which exposes a run written without the attribute in force.
        const std::string bytes = "\x1b[1;" + std::to_string(start + 1) + "H\x1b[32m" + run;
        TextScreen runs;
        TextScreen single;
        runs.WriteConsole(bytes);
        single.WriteStandardOutput(bytes);
        // The longest case ends at 17 + 60 + 2 = 79 cells, still in row 0, so rows 1 and 2 show
        // that nothing spilled over. The assertion ends the test at the first mismatch instead of
        // repeating it for many combinations.
        for (int row = 0; row < 3; ++row) ASSERT_EQ(runs.Row(row), single.Row(row)) << "row " << row;
        EXPECT_EQ(runs.CursorColumn(), single.CursorColumn());
        EXPECT_EQ(runs.CursorRow(), single.CursorRow());
      }
    }
  }
}

}  // namespace
}  // namespace venko
