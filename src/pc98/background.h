// The background tint behind the text: faded in at the start of a run, out at its end.
#pragma once

#include "machine/machine.h"

namespace venko {

void BackgroundFadeIn(Machine& machine, bool noGraphics);
void BackgroundFadeOut(Machine& machine, bool noGraphics);

}  // namespace venko
