/*
 * Turns a read at a disk offset into reads of the image file: a single one shifted by dataOffset,
 * or one per sector through the table.
 */
#include "disk_image/disk_layout.h"

#include <algorithm>

namespace venko::image {

const char* FormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::kRaw: return "raw";
    case ImageFormat::kHdi: return "HDI";
    case ImageFormat::kFdi: return "FDI";
    case ImageFormat::kNhd: return "NHD";
    case ImageFormat::kThd: return "THD";
    case ImageFormat::kD88: return "D88";
    case ImageFormat::kNfd: return "NFD";
  }
  return "?";
}

bool DiskLayout::Read(const ImageBytes& bytes, std::uint64_t offset, void* out, std::size_t n) const {
  const std::uint64_t length = Length();
  // Comparing n with what is left avoids the overflow that offset + n could have.
  if (offset > length || n > length - offset) return false;
  if (sectors.empty()) return bytes.Read(dataOffset + offset, out, n);
  auto* at = static_cast<std::uint8_t*>(out);
  const std::uint32_t size = geometry.sectorSize;
  while (n > 0) {
    const std::uint64_t lba = offset / size;
    // With 512-byte sectors, offset 1000 and n 100 give 24 bytes from byte 488 of LBA 1, then 76
    // from the start of LBA 2.
    const std::uint32_t within = static_cast<std::uint32_t>(offset % size);
    const std::size_t part = std::min<std::size_t>(n, size - within);
    const std::int64_t place = sectors[lba];
    // On failure out may already hold the sectors before this one.
    if (place == kMissing || !bytes.Read(static_cast<std::uint64_t>(place) + within, at, part)) return false;
    at += part;
    offset += part;
    n -= part;
  }
  return true;
}

}  // namespace venko::image
