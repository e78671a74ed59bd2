// What every program of the machine has: its argument words, the text screen its output goes
// to, and the break key. The customizer needs nothing more; the finder's machine (machine.h)
// adds the drives, the keyboard, sound, the graphic plane and child programs.
#pragma once

#include <string>
#include <vector>

#include "machine/text_screen.h"

namespace venko {

class ProgramConsole {
 public:
  virtual ~ProgramConsole() = default;

  virtual TextScreen& Screen() = 0;
  // The program's argument words in Shift-JIS; entry 0 is the program.
  virtual const std::vector<std::string>& Arguments() const = 0;
  // While ignored, the break key does not stop the program (a file being replaced).
  virtual void SetBreakIgnored(bool ignored) = 0;
};

}  // namespace venko
