#include "pc98/background.h"

namespace venko {

namespace {
void SetBackground(Machine& machine, int red, int green, int blue) {
  machine.SetBackground(red, green, blue);
  machine.WaitVsync(2);
}
}  // namespace

void BackgroundFadeIn(Machine& machine, bool noGraphics) {
  if (noGraphics || !machine.HasGraphicPlane()) return;
  machine.SetGraphicsVisible(true);
  for (int i = 1; i <= 8; ++i) SetBackground(machine, i, i - 1, i);
}

void BackgroundFadeOut(Machine& machine, bool noGraphics) {
  if (noGraphics || !machine.HasGraphicPlane()) return;
  for (int i = 6; i >= 0; --i) SetBackground(machine, i, i, i);
  machine.SetGraphicsVisible(false);
}

}  // namespace venko
