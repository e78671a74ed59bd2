// The member scan of an LZH (LHA) archive: looks for the method identifier of each header
// ("-lh" or "-lz"), reads the few fields it needs of header levels 0, 1 and 2 and jumps over
// the packed data. Nothing is decompressed and no checksum is checked.
#pragma once

#include <cstdint>

#include "common/bounded_text.h"
#include "finder/byte_source.h"

namespace venko {

// The first header's "-" must lie in the first this many bytes of the file.
inline constexpr std::uint32_t kFirstHeaderLimit = 3000;
// A member name as listed: at most 27 bytes.
inline constexpr std::size_t kMemberNameLength = 27;

struct LzhMember {
  BoundedText<kMemberNameLength + 1> name;  // as stored (a level-0 path without its directories)
  bool inDirectory = false;                 // listed with the mark "+"
  int level = 0;
  std::uint32_t methodOffset = 0;  // where its method bytes begin (the "-", header offset 2)
};

class LzhScanVisitor {
 public:
  virtual ~LzhScanVisitor() = default;
  // At every header found and once when the scan stops: where the keys are polled.
  virtual void AtHeader() = 0;
  // Every member that has a name, in archive order.
  virtual void Member(const LzhMember& member) = 0;
};

// `size` is the size the file had when it was found (0: not known). A file smaller than the
// reader's window is read whole with the first read, so that it costs one read however many
// headers it has; a larger one starts with a read that takes in the first-header limit.
void ScanLzhArchive(ByteSource& source, LzhScanVisitor& visitor, std::uint64_t size = 0);

}  // namespace venko
