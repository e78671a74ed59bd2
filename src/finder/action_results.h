// The small result codes of the file-management actions and their helpers: 2 done,
// 3 refused, 4 stop, 5 cancelled. The menu reads them to decide what comes next.
#pragma once

namespace venko {

// The line editor and the prompts built on it.
inline constexpr int kAccepted = 2;   // Return ended the input
inline constexpr int kCancelled = 5;  // cancelled by the user (also the copy and the delete)

// The copy.
inline constexpr int kCopied = 2;       // the data copy was made
inline constexpr int kCopyStopped = 4;  // stopped: ends continuous copy in the menu

// The delete.
inline constexpr int kDeleted = 2;
inline constexpr int kDeleteFailed = 4;

// The path helpers and the data copy.
inline constexpr int kDone = 2;
inline constexpr int kRefused = 3;
inline constexpr int kNotFound = 4;

}  // namespace venko
