// The descriptors the test process has open, as /proc/self/fd lists them.
#pragma once

#include <dirent.h>

namespace venko::testing {

inline int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

}  // namespace venko::testing
