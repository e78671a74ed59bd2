// The copy of the per-file menu: the destination prompt with its checks (floppy wait, format,
// free space, missing directories), the same-name question, continuous copy with its
// remembered destination and answer, and the data copy that keeps the source's date and time.
#pragma once

#include "finder/action_results.h"

namespace venko {

class Run;

// Copies the found file (fullPath, its bare name) into a directory typed at " copy to > ",
// starting from defaultPath. kCopied, kStopped (Ctrl-C or ESC at the same-name question, or
// the data copy failed: the menu ends continuous copy and shows its prompt again) or
// kCancelled. Called inside the menu's action frame on a line the menu has just cleared.
CopyResult CopyFile(Run& run, const char* fullPath, const char* name, const char* defaultPath);

// What became of a data copy.
enum class CopyDataResult {
  kDone,
  kSameFile,  // the destination is the source itself (another drive, an alias): refused
  kFailed,    // not opened, not written whole (a full disk), or not put in place
  kStopped,   // STOP held during the copy
};

// The byte copy with the source's date and time. Nothing half-written is ever left under the
// destination's name: the data goes into a new file beside it, which takes the destination's
// name (replacing an existing file in one step) only once it is complete. The source is never
// opened for writing.
CopyDataResult CopyFileData(Run& run, const char* source, const char* destination);
// The same as PathResult's kDone or kRefused.
PathResult CopyData(Run& run, const char* source, const char* destination);

}  // namespace venko
