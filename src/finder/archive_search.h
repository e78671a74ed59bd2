// The search inside an LZH archive that a directory search reports: its members are matched
// against the member patterns and the matching ones listed under the archive's line.
#pragma once

#include <cstdint>

#include "machine/dos_files.h"

namespace venko {

class Run;

// The handle of an archive that the walk opened before its line was shown (with
// DosFiles::OpenFound, which read the line's details from it), or none (-1). It is closed
// when the search is done, or however the report ends before (a filter, an abort).
class OpenedArchive {
 public:
  explicit OpenedArchive(DosFiles& dos) : dos_(dos) {}
  ~OpenedArchive() { Close(); }
  OpenedArchive(const OpenedArchive&) = delete;
  OpenedArchive& operator=(const OpenedArchive&) = delete;

  int Handle() const { return handle_; }
  int* Out() { return &handle_; }
  void Close() {
    if (handle_ >= 0) dos_.Close(handle_);
    handle_ = -1;
  }

 private:
  DosFiles& dos_;
  int handle_ = -1;
};

// The number of matching members (0 when none matched, also for a file that is no archive,
// and always with count-only output), or -1 when the file cannot be opened. The file is
// opened by its path unless `archive` holds it open already; either way it is closed after.
// `size` is the size its line showed.
int SearchArchive(Run& run, const char* fullPath, std::uint64_t size, OpenedArchive& archive);

}  // namespace venko
