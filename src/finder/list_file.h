// The list file: one full path per reported file, written in text mode (each line ends in
// CR LF on disk) through a buffer so that a big run does not pay a write per file.
#pragma once

#include <cstddef>
#include <string_view>

namespace venko {

class Run;

struct ListFileBuffer {
  static constexpr std::size_t kSize = 16384;
  char bytes[kSize];
  std::size_t used = 0;
  // A write or the close failed (a full disk): the file does not hold every path, and
  // nothing more is written to it.
  bool failed = false;
};

// Creates settings.listPath; false when it cannot be created.
bool OpenListFile(Run& run);
void WriteListLine(Run& run, std::string_view path);
// Writes what is buffered and closes the file; nothing happens when none is open. False when
// the file does not hold every line written to it.
bool CloseListFile(Run& run);

}  // namespace venko
