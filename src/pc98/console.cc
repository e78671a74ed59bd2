/*
 * Passes the finder's output on to the machine's text screen, which holds the cursor and
 * attribute; the console keeps no state of its own beyond the machine reference. Formatted text is
 * built in a local buffer and then takes the same path as plain bytes, either direct or as
 * standard output. Positions are counted from 1 here and from 0 in the screen, and are converted
 * on the way through.
 */
#include "pc98/console.h"

#include <cstdarg>
#include <cstdio>

#include "machine/console_colour.h"

namespace venko {

namespace {
// The longest formatted text of the finder is a found-file line with a 127-byte path.
constexpr int kFormatBuffer = 512;
}  // namespace

void Console::SetColour(std::uint16_t colourValue) {
  machine_.Screen().SetAttribute(AttributeByteOf(colourValue));
}

void Console::Write(std::string_view bytes) { machine_.Screen().WriteConsole(bytes); }
void Console::WriteCharacters(std::string_view bytes) { machine_.Screen().WriteCharacters(bytes); }

namespace {
// Formats into a buffer of the console's size; a longer text is cut.
std::string_view Format(char (&buffer)[kFormatBuffer], const char* format, va_list args) {
  // The result is the length the whole text needs, not what was stored: for 600 bytes the buffer
  // holds 511 and a NUL, so the view is cut to 511.
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n < 0) return {};
  return std::string_view(buffer, n < kFormatBuffer ? n : kFormatBuffer - 1);
}
}  // namespace

void Console::Printf(const char* format, ...) {
  char buffer[kFormatBuffer];
  va_list args;
  va_start(args, format);
  std::string_view text = Format(buffer, format, args);
  va_end(args);
  Write(text);
}

void Console::WriteStdout(std::string_view bytes) { machine_.Screen().WriteStandardOutput(bytes); }

void Console::StdoutPrintf(const char* format, ...) {
  char buffer[kFormatBuffer];
  va_list args;
  va_start(args, format);
  std::string_view text = Format(buffer, format, args);
  va_end(args);
  WriteStdout(text);
}

void Console::ClearLine() {
  TextScreen& screen = machine_.Screen();
  int row = screen.CursorRow();
  screen.MoveCursor(0, row);
  static constexpr char kBlanks[] =
      "                                                                               ";
  static_assert(sizeof kBlanks == 80);
  // One blank short of the full row, so the wrap after column 80 cannot carry the cursor down or
  // scroll the screen from the bottom row.
  screen.WriteConsole(std::string_view(kBlanks, 79));
  screen.MoveCursor(0, row);
}

void Console::ClearLineUp() {
  ClearLine();
  int row = machine_.Screen().CursorRow();
  // On the top row the cursor stays there.
  machine_.Screen().MoveCursor(0, row > 0 ? row - 1 : 0);
}

int Console::Column() const { return machine_.Screen().CursorColumn() + 1; }
int Console::Row() const { return machine_.Screen().CursorRow() + 1; }
void Console::MoveTo(int column, int row) { machine_.Screen().MoveCursor(column - 1, row - 1); }

void Console::WaitVsync(int count) {
  // Presented first, so that what was written so far is handed over before the wait begins.
  machine_.Present();
  machine_.WaitVsync(count);
}

}  // namespace venko
