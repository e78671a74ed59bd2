// The finder's console: colours, text at the cursor, the line and cursor primitives, the beep
// and the vertical-sync wait, all on the machine's text screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/console_colour.h"
#include "machine/machine.h"

namespace venko {

// Console colour values (colour in bits 0-3; blink, reverse and the rest in console_colour.h).
inline constexpr std::uint16_t kBlack = 0;
inline constexpr std::uint16_t kBlue = 1;
inline constexpr std::uint16_t kGreen = 2;
inline constexpr std::uint16_t kCyan = 3;
inline constexpr std::uint16_t kRed = 4;
inline constexpr std::uint16_t kMagenta = 5;
inline constexpr std::uint16_t kYellow = 14;
inline constexpr std::uint16_t kWhite = 15;

class Console {
 public:
  explicit Console(Machine& machine) : machine_(machine) {}

  void SetColour(std::uint16_t colourValue);
  // Direct console output (raw: LF keeps the column, so the texts say "\r\n").
  void Write(std::string_view bytes);
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Text taken from data (member names): control bytes are shown as characters.
  void WriteCharacters(std::string_view bytes);
  // Standard output in text mode (each LF goes out as CR LF).
  void WriteStdout(std::string_view bytes);
  void StdoutPrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  void NewLine() { Write("\r\n"); }
  // A record without a line end of its own (a found-file line) ends at the cursor: output
  // read as lines gives it a line of its own; the screen stays as it is.
  void EndRecord() { machine_.Screen().MarkRecordEnd(); }
  // Blanks the cursor's row (79 blanks) and leaves the cursor at its first column.
  void ClearLine();
  void ClearLineUp();
  int Column() const;  // 1-based
  int Row() const;     // 1-based
  void MoveTo(int column, int row);

  void CursorOn() { machine_.SetCursorVisible(true); }
  void CursorOff() { machine_.SetCursorVisible(false); }
  void TextOn() { machine_.SetTextVisible(true); }
  void TextOff() { machine_.SetTextVisible(false); }
  void GraphicsOn() { machine_.SetGraphicsVisible(true); }
  void GraphicsOff() { machine_.SetGraphicsVisible(false); }
  void WaitVsync(int count);
  void Beep() { machine_.Beep(); }

 private:
  Machine& machine_;
};

}  // namespace venko
