#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/output_sink.h"
#include "host/plain_renderer.h"
#include "host/terminal_renderer.h"
#include "machine/text_screen.h"

namespace venko {
namespace {

class StringSink : public OutputSink {
 public:
  bool Write(std::string_view bytes) override {
    writes.emplace_back(bytes);
    all.append(bytes);
    return true;
  }
  std::vector<std::string> writes;
  std::string all;
};

int Count(const std::string& text, std::string_view what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The output without the renderer's own sequences (CSI ... final, NEL), CR and LF: what is
// left must hold no control byte at all.
std::string WithoutOwnControls(const std::string& out) {
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      i += 2;
      while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7E)) ++i;
    } else if (out.compare(i, 2, TerminalRenderer::kNextLine) == 0) {
      ++i;
    } else if (out[i] != '\r' && out[i] != '\n' && out[i] != '\a') {
      text.push_back(out[i]);
    }
  }
  return text;
}

bool HasControlByte(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// A snapshot whose first row holds an ESC ] title sequence and a BEL as cells, as a file
// name with those bytes would if it reached the screen without the interpreter.
ScreenSnapshot SnapshotWithControlCells() {
  TextScreen screen;
  ScreenSnapshot snapshot = screen.Save();
  const std::string name = "\x1b]2;owned\x07.TXT";
  for (std::size_t i = 0; i < name.size(); ++i) snapshot.rows[0][i].code = static_cast<unsigned char>(name[i]);
  snapshot.row = 1;
  return snapshot;
}

class PlainRendererTest : public ::testing::Test {
 protected:
  PlainRendererTest() { screen.SetObserver(&renderer); }
  TextScreen screen;
  StringSink sink;
  PlainRenderer renderer{screen, sink, GlyphCodeSet::kUtf8};
};

TEST_F(PlainRendererTest, RowsThatScrollOutAndTheRestAtFinish) {
  std::string expected;
  for (int i = 0; i < 30; ++i) {
    screen.WriteStandardOutput("line " + std::to_string(i) + "   \n");
    expected += "line " + std::to_string(i) + "\n";
  }
  renderer.Finish();
  EXPECT_EQ(sink.all, expected);
  renderer.Finish();  // a second Finish writes no rows again
  EXPECT_EQ(sink.all, expected);
}

TEST(PlainRendererFinishTest, RemainingRows) {
  struct Case {
    const char* name;
    std::string written;
    std::string output;
  };
  const std::string found(80, 'F');
  const Case cases[] = {
      {"nothing", "", ""},
      {"a line without line end", "abc", "abc\n"},
      // The screen's wrap carries a line on; only a record's end ends it (below).
      {"the eighty-column line and another", found + "next\r\n", found + "next\n"},
      {"blank rows above the cursor", "a\r\n\r\n\r\n", "a\n\n\n"},
      {"text below the cursor", "\x1b[5;1Hfive\x1b[2;1H", "\n\n\n\nfive\n"},
      {"colours and erased lines", "\x1b[31mred\x1b[m\r\n\x1b[33mgone\x1b[2K\rnew\r\n", "red\nnew\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    StringSink sink;
    PlainRenderer renderer(screen, sink, GlyphCodeSet::kUtf8);
    screen.SetObserver(&renderer);
    screen.WriteConsole(c.written);
    renderer.Finish();
    EXPECT_EQ(sink.all, c.output);
  }
}

// Records written as a found-file line is (no line end: the wrap, or the record's end, takes
// the next one to its own line), among lines that end as usual. "|" marks a record's end.
TEST(PlainRendererRecordTest, OneLinePerRecordWhateverItsWidth) {
  const std::string s40(40, 'a'), s80(80, 'b'), s85(85, 'c'), s120(120, 'd'), s160(160, 'e');
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string output;
  } cases[] = {
      {"records of 80 columns", {s80, "|", s80, "|", "end\r\n"}, s80 + "\n" + s80 + "\nend\n"},
      {"a wider record shifts nothing after it", {s85, "|", s80, "|", s40, "\r\n"},
       s85 + "\n" + s80 + "\n" + s40 + "\n"},
      {"records of two and three rows", {s120, "|", s160, "|", s85, "|", "\r\n", "x\r\n"},
       s120 + "\n" + s160 + "\n" + s85 + "\nx\n"},
      {"a line of 80 columns and its own line end", {s80, "\r\n", s40, "\r\n"}, s80 + "\n" + s40 + "\n"},
      {"a path of 120 columns and its line end", {s120, "\r\n", "\r\n", "y\r\n"}, s120 + "\n\ny\n"},
      {"blanks inside a wrapped line are kept", {std::string(79, 'f') + "   g", "\r\n"},
       std::string(79, 'f') + "   g\n"},
      {"a line the wrap left open ends the output", {s85}, s85 + "\n"},
      // A two-cell character that does not fit the last column goes on in the next row;
      // the column it left is no text.
      {"a two-cell character at the edge", {std::string(79, 'h') + "\x8c\x9f", "\r\n"},
       std::string(79, 'h') + "\u691C\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int scroll : {0, 30}) {
      TextScreen screen;
      StringSink sink;
      PlainRenderer renderer(screen, sink, GlyphCodeSet::kUtf8);
      screen.SetObserver(&renderer);
      std::string expected;
      // Lines before push the records across the screen's bottom edge.
      for (int i = 0; i < scroll; ++i) {
        screen.WriteConsole("l\r\n");
        expected += "l\n";
      }
      for (const std::string& piece : c.pieces) {
        if (piece == "|") {
          screen.MarkRecordEnd();
        } else {
          screen.WriteConsole(piece);
        }
      }
      renderer.Finish();
      EXPECT_EQ(sink.all, expected + c.output);
    }
  }
}

// Before a child program the rows above the cursor go out at once, and neither scrolling
// nor a saved screen that comes back writes a row twice.
TEST(PlainRendererShownRowsTest, EveryRowOnceWhateverIsSavedAndShownBeforeAChild) {
  struct Case {
    const char* name;
    int rowsBefore;   // lines on the screen when it is saved
    bool shown;       // the rows are written for a child while the screen is saved
    int rowsDuring;   // lines written on the saved screen, gone when it comes back
  };
  const Case cases[] = {
      {"a wait that scrolls the screen", 23, false, 5}, {"a child with a short screen", 3, true, 2},
      {"a child that scrolls the screen", 20, true, 12}, {"a full screen, nothing during", 30, true, 0},
      {"nothing shown, nothing scrolled", 5, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    StringSink sink;
    PlainRenderer renderer(screen, sink, GlyphCodeSet::kUtf8);
    screen.SetObserver(&renderer);
    std::string expected;
    for (int i = 0; i < c.rowsBefore; ++i) {
      screen.WriteConsole("before " + std::to_string(i) + "\r\n");
      expected += "before " + std::to_string(i) + "\n";
    }
    const ScreenSnapshot saved = screen.Save();
    renderer.ScreenSaved();
    // What is written on the saved screen goes out only as far as it is shown (written for
    // the child or scrolled off) before the screen comes back.
    std::string during;
    for (int i = 0; i < c.rowsDuring; ++i) {
      screen.WriteConsole("during " + std::to_string(i) + "\r\n");
      during += "during " + std::to_string(i) + "\n";
    }
    if (c.shown) {
      renderer.WriteShownRows();
      EXPECT_EQ(sink.all, expected + during);
      expected += during;
    }
    screen.Restore(saved);
    renderer.ScreenRestored();
    for (int i = 0; i < 30; ++i) {
      screen.WriteConsole("after " + std::to_string(i) + "\r\n");
      expected += "after " + std::to_string(i) + "\n";
    }
    renderer.Finish();
    if (!c.shown) {
      // Rows of the saved screen that scrolled off are in the output once; the rest of what
      // was written on it is not.
      std::string out = sink.all;
      for (int i = 0; i < c.rowsBefore; ++i) {
        const std::string row = "before " + std::to_string(i) + "\n";
        EXPECT_EQ(out.find(row), out.rfind(row)) << row;
        EXPECT_NE(out.find(row), std::string::npos) << row;
      }
      EXPECT_NE(out.find("after 29\n"), std::string::npos);
    } else {
      EXPECT_EQ(sink.all, expected);
    }
  }
}

TEST_F(PlainRendererTest, Utf8WithStandInsAndNoControlBytes) {
  screen.Restore(SnapshotWithControlCells());
  screen.WriteConsole("\x86\x99 \x8c\x9f\x8d\xf5 \x86\x98\x01\xb1\r\n");  // » 検索 «, ^A, ｱ
  renderer.Finish();
  EXPECT_EQ(sink.all, "\u241B]2;owned\u2407.TXT\n\u00BB \u691C\u7D22 \u00AB\u2401\uFF71\n");
  EXPECT_FALSE(HasControlByte(WithoutOwnControls(sink.all)));
}

TEST(PlainRendererCodeSetTest, ShiftJisLocaleKeepsTheBytes) {
  TextScreen screen;
  StringSink sink;
  PlainRenderer renderer(screen, sink, GlyphCodeSet::kShiftJis);
  screen.SetObserver(&renderer);
  screen.WriteConsole("\x8c\x9f\x8d\xf5\xb1\x86\x99");
  renderer.Finish();
  EXPECT_EQ(sink.all, "\x8c\x9f\x8d\xf5\xb1>\n");
}

// A line ends at its last shown character wherever that stands: the blanks after it are
// trimmed whatever their colour (they are tested several cells at a time), and so is hidden
// text, which shows as blanks.
TEST(PlainRendererTrimTest, ALineEndsAtItsLastShownCharacter) {
  for (int last = 0; last < 78; ++last) {
    SCOPED_TRACE(testing::Message() << "last column " << last);
    TextScreen screen;
    StringSink sink;
    PlainRenderer renderer(screen, sink, GlyphCodeSet::kUtf8);
    screen.SetObserver(&renderer);
    const std::string text = std::string(static_cast<std::size_t>(last), 'a') + "Z";
    // Short of the last column, so that no row wraps.
    const std::string blanks(static_cast<std::size_t>(78 - last), ' ');
    screen.WriteConsole(text + "\x1b[31m" + blanks + "\x1b[m\r\n");
    screen.WriteConsole(text + "\x1b[8m" + blanks.substr(0, blanks.size() / 2) + "h" + "\x1b[m\r\n");
    screen.WriteConsole(" " + text + "\r\n");
    renderer.Finish();
    EXPECT_EQ(sink.all, text + "\n" + text + "\n" + " " + text + "\n");
  }
}

TEST_F(PlainRendererTest, OutputLeavesInLargeBlocks) {
  for (int i = 0; i < 5000; ++i) screen.WriteStandardOutput("C:\\SOME\\FOLDER\\FILE" + std::to_string(i) + ".TXT\n");
  renderer.Finish();
  ASSERT_GE(sink.writes.size(), 2u);
  for (std::size_t i = 0; i + 1 < sink.writes.size(); ++i) EXPECT_GE(sink.writes[i].size(), 32u * 1024);
}

TEST(FdSinkTest, ClosedPipeEndsOutputQuietly) {
  struct sigaction previous {};
  sigaction(SIGPIPE, nullptr, &previous);
  IgnoreBrokenPipe();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  FdSink sink(fds[1]);
  EXPECT_FALSE(sink.Write("lost\n"));
  EXPECT_TRUE(sink.Closed());
  EXPECT_FALSE(sink.Write("also lost\n"));
  close(fds[1]);
  sigaction(SIGPIPE, &previous, nullptr);
}

TEST(FdSinkTest, WritesEverythingThroughAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FdSink sink(fds[1]);
  EXPECT_TRUE(sink.Write("hello\n"));
  char buffer[16] = {};
  EXPECT_EQ(read(fds[0], buffer, sizeof buffer), 6);
  EXPECT_STREQ(buffer, "hello\n");
  close(fds[0]);
  close(fds[1]);
}

class TerminalRendererTest : public ::testing::Test {
 protected:
  TerminalRendererTest() { screen.SetObserver(&renderer); }
  // Flushes and gives what this flush wrote.
  std::string Flush() {
    const std::size_t before = sink.all.size();
    renderer.Flush();
    return sink.all.substr(before);
  }
  TextScreen screen;
  StringSink sink;
  TerminalRenderer renderer{screen, sink, GlyphCodeSet::kUtf8};
};

TEST_F(TerminalRendererTest, AFreshModelWritesNothing) {
  EXPECT_EQ(Flush(), "");
  EXPECT_TRUE(sink.writes.empty());
}

TEST_F(TerminalRendererTest, ColoursAsSgrAndOneWritePerFlush) {
  screen.WriteConsole("\x1b[31mred\x1b[7;34mblue\x1b[mwhite");
  const std::string out = Flush();
  EXPECT_EQ(sink.writes.size(), 1u);
  EXPECT_NE(out.find("\x1b[0;31mred"), std::string::npos);
  EXPECT_NE(out.find("\x1b[0;34;7mblue"), std::string::npos);
  EXPECT_NE(out.find("\x1b[0mwhite"), std::string::npos);
  EXPECT_EQ(Count(out, TerminalRenderer::kNextLine), 0);
}

TEST_F(TerminalRendererTest, ControlBytesInCellsShowAsStandIns) {
  screen.Restore(SnapshotWithControlCells());
  const std::string out = Flush();
  EXPECT_NE(out.find("\u241B]2;owned\u2407.TXT"), std::string::npos);
  EXPECT_FALSE(HasControlByte(WithoutOwnControls(out)));
}

TEST_F(TerminalRendererTest, ChangedRowIsRedrawnInPlace) {
  screen.WriteConsole("abc\r\ndef");
  Flush();
  screen.WriteConsole("\x1b[1;1Hx");
  const std::string out = Flush();
  EXPECT_EQ(Count(out, TerminalRenderer::kNextLine), 0);
  EXPECT_NE(out.find("\x1b[A\rxbc"), std::string::npos);
  EXPECT_EQ(out.find("def"), std::string::npos);  // an unchanged row is not drawn again
}

TEST_F(TerminalRendererTest, RowsAreStreamedOnceInOrder) {
  for (int i = 0; i < 60; ++i) screen.WriteStandardOutput("line " + std::to_string(i) + "\n");
  const std::string out = Flush();
  std::size_t at = 0;
  for (int i = 0; i < 60; ++i) {
    const std::string line = "line " + std::to_string(i) + "\x1b[K";
    SCOPED_TRACE(line);
    EXPECT_EQ(Count(out, line), 1);
    const std::size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos);
    at = found;
  }
  EXPECT_EQ(Count(out, TerminalRenderer::kNextLine), 60);  // line 0 is the line where output began
  EXPECT_EQ(Count(out, "\n"), 0);  // never a CR LF, which a rewrapping terminal may split
  EXPECT_EQ(Count(out, "\x1b[A"), 0);  // streaming never goes back up
}

TEST_F(TerminalRendererTest, ShortTerminalDrawsRowsBeforeTheyLeaveItAndNeverAboveIt) {
  renderer.SetTerminalSize(80, 5);
  for (int i = 0; i < 10; ++i) screen.WriteStandardOutput("line " + std::to_string(i) + "\n");
  const std::string first = Flush();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Count(first, "line " + std::to_string(i) + "\x1b[K"), 1);
  screen.WriteConsole("\x1b[1;1HX\x1b[10;1HY");
  const std::string second = Flush();
  EXPECT_EQ(second.find('X'), std::string::npos);  // row 1 is above the terminal's screen
  EXPECT_NE(second.find("Yine 9"), std::string::npos);
}

// On a terminal narrower than a row the row is written whole and wraps as the terminal's own
// auto-wrap does; the rows below it move down by the lines it takes.
TEST_F(TerminalRendererTest, NarrowTerminalWrapsRows) {
  renderer.SetTerminalSize(10, 25);
  screen.WriteConsole("0123456789abcdef\r\n123456789\x8a\xbf\r\nend");
  std::string out = Flush();
  EXPECT_NE(out.find("0123456789abcdef\x1b[K"), std::string::npos) << out;
  EXPECT_NE(out.find("123456789\xe6\xbc\xa2\x1b[K"), std::string::npos) << out;  // 漢 goes to the next line whole
  EXPECT_EQ(Count(out.substr(0, out.find("end")), TerminalRenderer::kNextLine), 4) << out;
  // A row that grows pushes the row below down; a row that shrinks erases its old lines.
  screen.WriteConsole("\x1b[3;1H0123456789012345678901");
  screen.WriteConsole("\x1b[1;1H\x1b[2K");
  out = Flush();
  EXPECT_NE(out.find("0123456789012345678901"), std::string::npos) << out;
  EXPECT_EQ(Count(out, "\x1b[K"), 3) << out;  // row 1 and its second line, and the grown row
}

TEST_F(TerminalRendererTest, BellCursorAndFinish) {
  screen.WriteConsole("a\a\a\a\r\nb");
  renderer.SetCursorVisible(false);
  std::string out = Flush();
  EXPECT_EQ(Count(out, "\a"), 1);
  EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
  EXPECT_EQ(Flush().find("\x1b[?25l"), std::string::npos);  // told once
  const std::size_t before = sink.all.size();
  renderer.Finish();
  out = sink.all.substr(before);
  EXPECT_EQ(Count(out, TerminalRenderer::kNextLine), 1);  // to the line below "b"
  EXPECT_EQ(out.substr(out.size() - 6), "\x1b[?25h");
}

TEST_F(TerminalRendererTest, FullRedrawDrawsTheUsedRowsAgain) {
  screen.WriteConsole("one\r\ntwo");
  Flush();
  renderer.RequestFullRedraw();
  const std::string out = Flush();
  EXPECT_NE(out.find("one"), std::string::npos);
  EXPECT_NE(out.find("two"), std::string::npos);
  EXPECT_EQ(Count(out, "\x1b[A"), 0);  // drawn from the current line down
}

// A dense listing reaches the sink in pieces of about kPieceBytes, each ending between two
// drawing steps, and every row once, in order.
TEST_F(TerminalRendererTest, ALongListingGoesOutInBoundedPieces) {
  for (int i = 0; i < 4000; ++i) screen.WriteStandardOutput("A:\\F" + std::to_string(100000 + i) + ".TXT\n");
  Flush();
  ASSERT_GT(sink.writes.size(), 5u);
  for (const std::string& piece : sink.writes) {
    EXPECT_LT(piece.size(), TerminalRenderer::kPieceBytes + 1024);
    // No piece ends inside a sequence: each ends with a whole drawing step.
    const std::size_t escape = piece.rfind('\x1b');
    if (escape != std::string::npos) {
      EXPECT_NE(piece.find_first_of("@ABCDEFGHJKlhmu", escape + 2), std::string::npos) << piece.substr(escape);
    }
  }
  std::size_t at = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::size_t found = sink.all.find("F" + std::to_string(100000 + i) + ".TXT\x1b[K", at);
    ASSERT_NE(found, std::string::npos) << i;
    at = found;
  }
}

// A terminal that grows or shrinks without rewrapping keeps its lines: the rows that changed
// since the last flush, also those above the cursor's row, are drawn in place, and no line
// is left blank.
TEST_F(TerminalRendererTest, ResizeWithoutRewrapDrawsTheRowsThatChangedInPlace) {
  for (int i = 0; i < 30; ++i) screen.WriteStandardOutput("line " + std::to_string(i) + "\n");
  Flush();
  for (int i = 30; i < 40; ++i) screen.WriteStandardOutput("line " + std::to_string(i) + "\n");
  renderer.Resized(100, 30);
  Flush();
  for (int i = 0; i < 40; ++i) EXPECT_EQ(Count(sink.all, "line " + std::to_string(i) + "\x1b[K"), 1) << i;
  EXPECT_EQ(Count(sink.all, std::string(TerminalRenderer::kNextLine) + "\x1b[K" + std::string(TerminalRenderer::kNextLine)), 0);
}

// A terminal that rewraps on a resize keeps the cursor at its character: a prompt narrower
// terminals wrap stands where they put it, so nothing is drawn again and the cursor goes to
// the prompt's end on the line the new width gives it. A terminal that does not rewrap gets the
// prompt drawn afresh where it was.
TEST(TerminalRendererRewrapTest, APromptWaitingAtItsEndFollowsTheRewrap) {
  const std::string prompt = "(C)opy,(D)el,e(X)ec,Editor,Type,Unpack,S+Path,Quit ? ";
  struct Case {
    bool rewraps;
    int columns;
    const char* after;  // what the flush after the resize begins with
    bool redrawn;
  };
  for (const Case& c : {Case{true, 40, "\r\x1b[13C", false}, Case{true, 20, "\r\x1b[13C", false},
                        Case{false, 40, "", true}}) {
    SCOPED_TRACE(std::to_string(c.columns) + (c.rewraps ? " rewrapping" : " not rewrapping"));
    TextScreen screen;
    StringSink sink;
    TerminalRenderer renderer{screen, sink, GlyphCodeSet::kUtf8};
    renderer.SetRewrapsOnResize(c.rewraps);
    screen.SetObserver(&renderer);
    screen.WriteConsole("A:\\A.TXT\r\n" + prompt);
    renderer.Flush();
    renderer.Resized(c.columns, 25);
    const std::size_t before = sink.all.size();
    renderer.Flush();
    const std::string out = sink.all.substr(before);
    EXPECT_EQ(out.find(prompt.substr(0, 10)) != std::string::npos, c.redrawn) << out;
    EXPECT_EQ(out.rfind(c.after, 0), 0u) << out;
    // Widened again, the terminal joins the prompt's lines and its cursor goes up with them.
    renderer.Resized(80, 25);
    const std::size_t widened = sink.all.size();
    renderer.Flush();
    if (c.rewraps) {
      EXPECT_EQ(sink.all.substr(widened), "\r\x1b[53C");
    }
  }
}

// A dense listing whose terminal is narrowed: the rows that follow go on below the last row
// the terminal had, on lines begun for them, never drawn over a line above.
TEST(TerminalRendererRewrapTest, AListingGoesOnBelowTheRewrappedRows) {
  TextScreen screen;
  StringSink sink;
  TerminalRenderer renderer{screen, sink, GlyphCodeSet::kUtf8};
  screen.SetObserver(&renderer);
  const std::string record(80, 'r');
  for (int i = 0; i < 60; ++i) screen.WriteStandardOutput(record);
  renderer.Flush();
  for (int i = 0; i < 60; ++i) screen.WriteStandardOutput(std::to_string(i) + record.substr(2));
  renderer.Resized(60, 25);
  const std::size_t before = sink.all.size();
  for (int i = 0; i < 60; ++i) screen.WriteStandardOutput("n" + std::to_string(i) + record.substr(3));
  renderer.Flush();
  const std::string out = sink.all.substr(before);
  // A row of two lines is begun with both its lines and drawn from the first: the only move up
  // is onto the line just begun.
  const std::string nel(TerminalRenderer::kNextLine);
  EXPECT_EQ(Count(out, "\x1b[A"), Count(out, nel + nel + "\x1b[A"));
  EXPECT_GT(Count(out, nel + nel + "\x1b[A"), 0);
  EXPECT_EQ(out.find("\x1b[2A"), std::string::npos);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(Count(sink.all, "n" + std::to_string(i) + "r"), 1) << i;
}

// A sink that takes a number of pieces and then drops the rest, as the terminal's sink does
// once STOP is seen while the terminal is still busy.
class DroppingSink : public StringSink {
 public:
  bool Write(std::string_view bytes) override {
    if (taken == 0) dropping = true;
    if (dropping) return true;
    --taken;
    return StringSink::Write(bytes);
  }
  bool Dropping() const override { return dropping; }
  int taken = 3;
  bool dropping = false;
};

// After pieces were dropped the final screen is drawn in full over the lines the model had
// where the terminal's output stopped.
TEST(TerminalRendererDropTest, TheFinalScreenIsDrawnWhereTheOutputStopped) {
  TextScreen screen;
  DroppingSink sink;
  TerminalRenderer renderer{screen, sink, GlyphCodeSet::kUtf8};
  screen.SetObserver(&renderer);
  for (int i = 0; i < 3000; ++i) screen.WriteStandardOutput("row " + std::to_string(i) + "\n");
  renderer.Flush();
  ASSERT_TRUE(sink.dropping);
  const std::string taken = sink.all;
  ASSERT_EQ(taken.substr(taken.size() - 3), "\x1b[K");  // the last piece ended with a drawn row
  screen.WriteStandardOutput("the end\n");
  sink.dropping = false;
  sink.taken = 1000;
  renderer.RedrawAfterDrop();
  renderer.Finish();
  const std::string after = sink.all.substr(taken.size());
  // The output stopped as a row left the model: the model's first line is the one below the
  // row the terminal took last, which is made with a line end (never drawn over); erased from
  // there, then the model.
  EXPECT_EQ(after.rfind("\x1b[0m\r\x1b" "E\x1b[J", 0), 0u) << after.substr(0, 40);
  for (int i = 2977; i < 3000; ++i) EXPECT_EQ(Count(after, "row " + std::to_string(i) + "\x1b[K"), 1) << i;
  EXPECT_EQ(Count(after, "row 2976\x1b[K"), 0);
  EXPECT_NE(after.find("the end"), std::string::npos);
}

}  // namespace
}  // namespace venko
