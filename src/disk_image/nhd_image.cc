// T98-Next .nhd: magic, comment, and the geometry at 110h.
#include <cstring>

#include "disk_image/containers.h"

namespace venko::image {

// Recognises a T98-Next hard disk image by its signature, compared with the closing NUL, and turns
// its header into a layout. The sector size, sectors per track, heads and cylinders are
// range-checked before use. The data length comes from this geometry, not from the file's size, so
// a shorter file still parses.
std::optional<DiskLayout> ParseNhd(const ImageBytes& bytes) {
  std::uint8_t h[0x120];
  if (!bytes.Read(0, h, sizeof h) || std::memcmp(h, "T98HDDIMAGE.R0", 15) != 0) return std::nullopt;
  const std::uint32_t headerSize = Le32(h + 0x110);
  DiskGeometry g{Le16(h + 0x11C), Le16(h + 0x11A), Le16(h + 0x118), Le32(h + 0x114)};
  if (headerSize < 0x200 || headerSize >= bytes.Size()) return std::nullopt;
  if (g.sectorSize != 256 && g.sectorSize != 512 && g.sectorSize != 1024 && g.sectorSize != 2048) return std::nullopt;
  if (g.sectorsPerTrack < 1 || g.sectorsPerTrack > 255 || g.heads < 1 || g.heads > 255 || g.cylinders < 1 ||
      g.cylinders > 65535) {
    return std::nullopt;
  }
  DiskLayout layout;
  layout.format = ImageFormat::kNhd;
  layout.geometry = g;
  layout.dataOffset = headerSize;
  layout.dataLength = g.Sectors() * g.sectorSize;
  return layout;
}

}  // namespace venko::image
