// Closing many descriptors at once.
#pragma once

#include <vector>

namespace venko {

// Closes the descriptors, one close_range per run of neighbouring numbers, and empties the list.
void CloseDescriptors(std::vector<int>& fds);

}  // namespace venko
