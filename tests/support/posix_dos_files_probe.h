// What the DOS view's folder cache and read-ahead hold, for the tests of their bounds.
#pragma once

#include <cstddef>

#include "dos_view/posix_dos_files.h"

namespace venko {

struct PosixDosFilesProbe {
  static std::size_t CachedEntries(const PosixDosFiles& dos) { return dos.cache_.CachedEntries(); }
  static std::size_t OpenFolderDescriptors(const PosixDosFiles& dos) { return dos.cache_.OpenDescriptors(); }
  static std::size_t ReadAheadDescriptors(const PosixDosFiles& dos) { return dos.cache_.ReadAheadDescriptors(); }
  // Waits until the read-ahead has read what it may for now.
  static void SettleReadAhead(const PosixDosFiles& dos) { dos.cache_.SettleReadAhead(); }
  // The heads read ahead (nullptr when none are), and whether a handle is served from one.
  static HeadReadAhead* Heads(const PosixDosFiles& dos) { return dos.heads_.get(); }
  static bool ServedFromHead(const PosixDosFiles& dos, int handle) { return dos.HeadOf(handle) != nullptr; }
};

}  // namespace venko
