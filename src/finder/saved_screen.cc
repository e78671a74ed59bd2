/*
 * Copies the text screen into a heap block and later puts it back, telling the machine at both
 * points.
 */
#include "finder/saved_screen.h"

#include <new>

namespace venko {

std::unique_ptr<SavedTextScreen> SaveTextScreen(Machine& machine) {
  std::unique_ptr<SavedTextScreen> saved(new (std::nothrow) SavedTextScreen);
  if (!saved) return nullptr;
  saved->snapshot = machine.Screen().Save();
  machine.ScreenSaved();
  return saved;
}

void RestoreTextScreen(Machine& machine, std::unique_ptr<SavedTextScreen>& saved) {
  // The pointer is emptied after a restore, so a second call does nothing.
  if (!saved) return;
  machine.Screen().Restore(saved->snapshot);
  saved.reset();
  machine.ScreenRestored();
}

}  // namespace venko
