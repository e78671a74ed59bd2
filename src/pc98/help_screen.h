// The help screen of the per-file menu: the keys and their actions in yellow, scrolled in
// line by line with a falling sequence of tones (silent: one beep at the end only). A view
// smaller than the help (a small terminal) gets it in pages, each shown whole.
#pragma once

#include "machine/machine.h"

namespace venko {

// The help's lines, and the columns of the widest.
inline constexpr int kHelpLines = 12;
inline constexpr int kHelpColumns = 52;

// How many help lines a page holds on a view of this size: all of them when they fit, else
// as many as leave a row for the prompt of the next page (one at least).
int HelpLinesPerPage(Machine::ViewSize view);

// Writes the help lines [first, first + count) below the cursor, the screen scrolled so that
// they all show; the beep follows the help's last line.
void ShowHelp(Machine& machine, bool silent, int first = 0, int count = kHelpLines);

// The prompt on the row below a page that more pages follow, and its removal (the cursor
// back on the page's last row, so that the next page scrolls in below it).
void ShowHelpMore(Machine& machine);
void ClearHelpMore(Machine& machine);

}  // namespace venko
