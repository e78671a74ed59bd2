// The per-file action menu of file management: the one-line prompt under a found file, the
// key wait with its screen saver, the continuous modes and their automatic keys, the action
// frame around every action, and the result the walk goes on with.
#pragma once

#include <cstdint>

#include "common/bounded_text.h"
#include "finder/registered_commands.h"
#include "finder/search_settings.h"

namespace venko {

class Run;

// What the per-file menu did with a file, for the walk that reported it.
enum class MenuResult { kContinue, kDeleted, kCopied, kSkipDirectory };

// The continuous modes; ending them clears exactly these.
inline constexpr ActionFlags kContinuousModes =
    kCopyAnswerSet | kContinuousCopy | kContinuousDelete | kContinuousExec | kContinuousPack | kExternalExec;

// What the menu keeps for one file, across the actions on it.
struct MenuFile {
  const char* fullPath;
  const char* name;
  BoundedText<128> directoryText;  // the destination typed at the pack or unpack prompt
  bool shift = false;  // SHIFT was held with the key
  bool leave = false;  // the action ends the menu for this file
  MenuResult result = MenuResult::kContinue;
};

// The command line an action builds inside the frame: the command processor, " /C ", then
// the command text (an expansion, or a typed line, and a blank and the directory text). It
// is never cut, so that a long file name cannot be shortened into the name of another file.
using CommandLineText = BoundedText<kProgramNameMax + 4 + ExpandedCommand::kCapacity + 2 + 128>;

struct ActionLine {
  CommandLineText commandLine;
  BoundedText<16> extension;  // the text after the first dot of the name
};

// Shows the menu for a reported file and runs the chosen actions until a key moves on:
// kContinue, kDeleted, kCopied or kSkipDirectory. Ends the run (AbortRun)
// when a key asks for it. fullPath: drive letter, colon, backslash, directories, name;
// name: the bare 8.3 name.
MenuResult PerFileMenu(Run& run, const char* fullPath, const char* name);

}  // namespace venko
