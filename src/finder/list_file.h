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

// Starts the list that is to become settings.listPath, beside it; false when it cannot be
// made there (or would replace a read-only file or a folder).
bool OpenListFile(Run& run);
void WriteListLine(Run& run, std::string_view path);
// Writes what is buffered and gives the list its name, replacing the previous one; nothing
// happens when none is open. False when the list could not be completed: then the previous
// file is as it was and nothing of the new one is left.
bool CloseListFile(Run& run);

}  // namespace venko
