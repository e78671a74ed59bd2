// The background tint behind the text: palette entry 0 of the graphic plane, faded in to a
// dim violet at the start of a run and out to black at its end. Each does nothing with
// noGraphics, or where nothing can show a tint.
#pragma once

#include "machine/machine.h"

namespace venko {

void BackgroundFadeIn(Machine& machine, bool noGraphics);
// The tint back at once (after the screen saver).
void BackgroundOn(Machine& machine, bool noGraphics);
void BackgroundFadeOut(Machine& machine, bool noGraphics);

}  // namespace venko
