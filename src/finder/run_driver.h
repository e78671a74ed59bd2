// The finder's entry point: start-up, the runs over the chosen drives or the directories of an
// environment variable, and the end. Gives the exit status.
#pragma once

#include <cstddef>

#include "common/custom_block.h"
#include "finder/walk.h"
#include "machine/machine.h"

namespace venko {

int RunFinder(Machine& machine, const CustomBlock& block);

// Copies the characters of value from position up to the separator or the end into element
// and gives the position after the separator (or the end).
std::size_t NextPathElement(const char* value, std::size_t position, DosPath& element, char separator = ';');

}  // namespace venko
