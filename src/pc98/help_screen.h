// The help screen of the per-file menu: the keys and their actions in yellow, scrolled in
// line by line with a falling sequence of tones (silent: one beep at the end only).
#pragma once

#include "machine/machine.h"

namespace venko {

void ShowHelp(Machine& machine, bool silent);

}  // namespace venko
