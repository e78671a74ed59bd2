// One typed character for the file-management readers (DOS console input without echo).
#pragma once

namespace venko {

class Run;

// Reads one byte of typed input. When the input has ended (keys piped in and used up), the
// run ends in order, as the Q key would end it (AbortRun): nothing can answer any more.
int ReadKeyOrQuit(Run& run);

// The same, with A..Z lower-cased: how the menu and its questions read their keys.
int ReadLowerKey(Run& run);

}  // namespace venko
