/*
 * Sorts the list so that neighbouring numbers form runs, each closed in one call where possible.
 */
#include "dos_view/close_descriptors.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

namespace venko {

void CloseDescriptors(std::vector<int>& fds) {
  std::sort(fds.begin(), fds.end());
  for (std::size_t i = 0; i < fds.size();) {
    std::size_t j = i;
    while (j + 1 < fds.size() && fds[j + 1] == fds[j] + 1) ++j;
    // A lone descriptor, or a run that close_range fails on, is closed one by one.
    if (j == i || syscall(SYS_close_range, fds[i], fds[j], 0) != 0) {
      for (std::size_t k = i; k <= j; ++k) close(fds[k]);
    }
    i = j + 1;
  }
  fds.clear();
}

}  // namespace venko
