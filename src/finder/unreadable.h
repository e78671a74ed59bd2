// What a search could not read: an entry whose details the host refuses (a folder without
// search permission) or a folder that cannot be opened (permission, no descriptor left). Each
// is passed by and counted here; at the end of the run one line on standard error says how
// many there were and names the first, so that an incomplete search never looks complete.
// Folders too deep for a DOS path (a Linux tree may go deeper than any DOS path of 127
// characters reaches) are passed by and counted the same way, on a line of their own.
// Entries that vanished while the search ran are not counted: they are passed by as if the
// folder had been listed a moment later.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/bounded_text.h"

namespace venko {

class Run;

struct UnreadableTally {
  int entries = 0;
  int folders = 0;
  BoundedText<128> first;       // the DOS path of the first one
  BoundedText<128> lastFolder;  // the folder counted last: both passes of a walk meet it
  int tooDeep = 0;              // folders out of reach of a DOS path
  BoundedText<256> firstTooDeep;
};

// The longest DOS path a search can use, "FOLDER\*.*" included.
inline constexpr std::size_t kLongestDosPath = 127;

// A DOS error of LoadDetails or FindFirst that says "there, but it cannot be read".
bool IsUnreadable(int dosError);
void NoteUnreadableEntry(Run& run, std::string_view path);
// A folder path ending in "\"; the same folder twice in a row counts once.
void NoteUnreadableFolder(Run& run, std::string_view path);
// A folder the search cannot list because its search, its DOS path and "*.*", would pass
// 127 characters: `parent` (ending in "\") and `name` make its DOS path, which may be longer.
// `count` such folders are counted, the one named first.
void NoteFolderTooDeep(Run& run, std::string_view parent, std::string_view name = {}, int count = 1);
// Whether a folder whose DOS path ends in "\" can be listed: its search fits a DOS path.
inline bool FolderSearchFits(std::size_t folderPathLength) { return folderPathLength + 3 <= kLongestDosPath; }
// The lines on standard error when anything was counted; the tally starts again.
void ReportUnreadable(Run& run);

}  // namespace venko
