// The customization block as it lies in the finder's own initialised data, where the customizer
// rewrites it inside the executable file.
#pragma once

#include "common/custom_block.h"

namespace venko {

const CustomBlock& InstalledBlock();

}  // namespace venko
