// The quick search of a drive: the directories listed in the tree file that a file manager
// left in the drive's root are searched one by one, in the file's order; a drive without a
// tree file is walked in full.
#pragma once

namespace venko {

class Run;

// The whole quick search of one drive, closed with the unit's count line.
void QuickSearchDrive(Run& run, char driveLetter);

}  // namespace venko
