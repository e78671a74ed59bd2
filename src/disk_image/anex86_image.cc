// Anex86 .hdi (hard disk) and .fdi (floppy) share one header; they differ only in geometry.
#include "disk_image/containers.h"

namespace venko::image {
namespace {

bool IsSectorSize(std::uint32_t size) { return size == 256 || size == 512 || size == 1024 || size == 2048; }

}  // namespace

std::optional<DiskLayout> ParseAnex86(const ImageBytes& bytes) {
  std::uint8_t h[32];
  if (!bytes.Read(0, h, sizeof h)) return std::nullopt;
  const std::uint32_t headerSize = Le32(h + 8), dataSize = Le32(h + 12);
  DiskGeometry g{Le32(h + 16), Le32(h + 20), Le32(h + 24), Le32(h + 28)};
  if (Le32(h) != 0 || headerSize < 32 || headerSize >= bytes.Size()) return std::nullopt;
  if (!IsSectorSize(g.sectorSize) || g.sectorsPerTrack < 1 || g.sectorsPerTrack > 255 || g.heads < 1 ||
      g.heads > 255 || g.cylinders < 1 || g.cylinders > 65535) {
    return std::nullopt;
  }
  // The data size is the product of the geometry in every writer; it is what tells this
  // header from a file that merely starts with a zero.
  if (dataSize != g.Sectors() * g.sectorSize) return std::nullopt;
  DiskLayout layout;
  layout.geometry = g;
  layout.floppy = g.heads <= 2 && g.cylinders <= 96;
  layout.format = layout.floppy ? ImageFormat::kFdi : ImageFormat::kHdi;
  layout.dataOffset = headerSize;
  layout.dataLength = dataSize;
  return layout;
}

}  // namespace venko::image
