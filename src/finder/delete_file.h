// The delete of the per-file menu: a question that shows the file's DOS attributes, then the
// removal, which clears read-only, hidden and system first. Continuous delete asks only for
// protected files (and for the first one).
#pragma once

#include <cstdint>

#include "common/bounded_text.h"
#include "finder/action_results.h"

namespace venko {

class Run;

// " [ File Attribute : ---- ]" with A, R, H, S in place of the dashes whose bit is set.
BoundedText<32> AttributeField(std::uint8_t attribute);

// Asks (unless continuous delete takes Y by itself) and deletes the file: kDeleted, kFailed
// or kCancelled. Called on a line the menu has just cleared; the menu echoes
// a deletion.
DeleteResult DeleteWithPrompt(Run& run, const char* fullPath);

// Removes the file without a question, its attributes with it (a protected file goes too).
// kDeleted or kFailed; a failed removal changes nothing, not even the file's mode.
// Removes the entry the path names (an alias reaches its own host file), never the target of
// a link.
DeleteResult DeleteFile(Run& run, const char* fullPath);

}  // namespace venko
