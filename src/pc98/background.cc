/*
 * Drives palette entry 0 through the machine, holding each colour for two vertical syncs. Both
 * fades and the immediate tint first check that a graphic plane exists and is wanted, and
 * otherwise return without touching it.
 */
#include "pc98/background.h"

namespace venko {

namespace {

// Palette entry 0 gets the intensities (0..15); the change shows from the next frame.
void SetBackground(Machine& machine, int red, int green, int blue) {
  machine.SetBackground(red, green, blue);
  machine.WaitVsync(2);
}

bool Shown(Machine& machine, bool noGraphics) { return !noGraphics && machine.HasGraphicPlane(); }

}  // namespace

void BackgroundFadeIn(Machine& machine, bool noGraphics) {
  if (!Shown(machine, noGraphics)) return;
  machine.PrepareGraphicPlane();
  machine.SetGraphicsVisible(true);
  // Goes from 1,0,1 to 8,7,8, the colour BackgroundOn sets in one step.
  for (int i = 1; i <= 8; ++i) SetBackground(machine, i, i - 1, i);
}

void BackgroundOn(Machine& machine, bool noGraphics) {
  if (!Shown(machine, noGraphics)) return;
  machine.PrepareGraphicPlane();
  // The colour is set before the plane is shown, so an older one does not appear first.
  SetBackground(machine, 8, 7, 8);
  machine.SetGraphicsVisible(true);
}

void BackgroundFadeOut(Machine& machine, bool noGraphics) {
  if (!Shown(machine, noGraphics)) return;
  for (int i = 6; i >= 0; --i) SetBackground(machine, i, i, i);
  machine.SetGraphicsVisible(false);
}

}  // namespace venko
