// The text screen saved around the per-file menu's actions and the screen saver: the whole
// character and attribute planes and the cursor, put back as they were.
#pragma once

#include <memory>

#include "machine/machine.h"

namespace venko {

struct SavedTextScreen {
  ScreenSnapshot snapshot;
};

// Saves the text screen and the cursor; nothing when the memory for it cannot be had. The
// machine is told, so that whatever is shown until the restore leaves the user's screen alone.
std::unique_ptr<SavedTextScreen> SaveTextScreen(Machine& machine);
// Puts the saved screen and cursor back and releases the block (nothing when none was saved).
void RestoreTextScreen(Machine& machine, std::unique_ptr<SavedTextScreen>& saved);

}  // namespace venko
