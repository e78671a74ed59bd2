// Console bytes from data (file and member names, child output): the screen model must hold
// whole characters and never let a byte out as a control sequence.
#include <cstdint>
#include <string_view>

#include "machine/text_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  venko::TextScreen screen;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t half = size / 2;
  screen.WriteConsole(bytes.substr(0, half));
  screen.WriteStandardOutput(bytes.substr(half));
  for (int r = 0; r < venko::TextScreen::kRows; ++r) {
    if (screen.RowText(r).size() > 2 * venko::TextScreen::kColumns) __builtin_trap();
  }
  if (screen.CursorColumn() < 0 || screen.CursorColumn() >= venko::TextScreen::kColumns) __builtin_trap();
  if (screen.CursorRow() < 0 || screen.CursorRow() >= venko::TextScreen::kRows) __builtin_trap();
  return 0;
}
