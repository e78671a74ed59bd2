// What a search could not read: an entry whose details the host refuses (a folder without
// search permission) or a folder that cannot be opened (permission, no descriptor left). Each
// is passed by and counted here; at the end of the run one line on standard error says how
// many there were and names the first, so that an incomplete search never looks complete.
// Entries that vanished while the search ran are not counted: they are passed by as if the
// folder had been listed a moment later.
#pragma once

#include <string_view>

#include "common/bounded_text.h"

namespace venko {

class Run;

struct UnreadableTally {
  int entries = 0;
  int folders = 0;
  BoundedText<128> first;       // the DOS path of the first one
  BoundedText<128> lastFolder;  // the folder counted last: both passes of a walk meet it
};

// A DOS error of LoadDetails or FindFirst that says "there, but it cannot be read".
bool IsUnreadable(int dosError);
void NoteUnreadableEntry(Run& run, std::string_view path);
// A folder path ending in "\"; the same folder twice in a row counts once.
void NoteUnreadableFolder(Run& run, std::string_view path);
// The line on standard error when anything was counted; the tally starts again.
void ReportUnreadable(Run& run);

}  // namespace venko
