// What the file-management actions and their helpers give, one type per action: the menu
// reads them to decide what comes next, and no result of one can be taken for another's.
#pragma once

namespace venko {

// How an edit of the line editor ended: Return, or the key that ended it.
enum class EditEnd { kAccepted, kCtrlC, kDown, kUp, kEscape };

// A prompt built on the line editor (a path, a command line).
enum class PromptResult { kAccepted, kCancelled };

// The copy of the per-file menu.
enum class CopyResult {
  kCopied,     // the data copy was made
  kStopped,    // stopped: ends continuous copy in the menu
  kCancelled,  // cancelled by the user
};

// The delete of the per-file menu.
enum class DeleteResult { kDeleted, kFailed, kCancelled };

// The path helpers and the data copy.
enum class PathResult { kDone, kRefused, kNotFound };

}  // namespace venko
