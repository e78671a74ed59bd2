// What every path a tree reader gives must be: the drive and a colon, a closing "\", and no
// more than a walk's 127 characters.
#pragma once

#include <cstdint>

#include "finder/tree_files.h"

inline void CheckTreeReader(const std::uint8_t* data, std::size_t size,
                            bool (*readLine)(venko::TreeLineReader&, venko::TreePath&)) {
  venko::MemorySource source(data, size);
  venko::TreeLineReader reader(source);
  venko::TreePath current('C');
  std::size_t lines = 0;
  while (readLine(reader, current)) {
    const venko::DosPath& path = current.path;
    if (path.size() > 127 || path.size() < 3 || path[0] != 'C' || path[1] != ':' || path.Last() != '\\')
      __builtin_trap();
    if (++lines > size) __builtin_trap();  // every directory comes from a line of its own
  }
}
