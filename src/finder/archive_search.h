// The search inside an LZH archive that a directory search reports: its members are matched
// against the member patterns and the matching ones listed under the archive's line.
#pragma once

namespace venko {

class Run;

// The number of matching members (0 when none matched, also for a file that is no archive,
// and always with count-only output), or -1 when the file cannot be opened.
int SearchArchive(Run& run, const char* fullPath);

}  // namespace venko
