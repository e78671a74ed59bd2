// Where a disk's sectors lie in an image file: one run of bytes after a header (raw dumps,
// HDI, FDI, NHD, THD) or a table of sector places (D88, NFD), with the disk's geometry.
// Every container parser gives one; the partition table and the FAT reader read through it
// in disk bytes (LBA x sector size), never seeing the container.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk_image/image_bytes.h"

namespace venko::image {

enum class ImageFormat : std::uint8_t { kRaw, kHdi, kFdi, kNhd, kThd, kD88, kNfd };

// The short name of a format in messages ("HDI", "D88" ...).
const char* FormatName(ImageFormat format);

struct DiskGeometry {
  std::uint32_t sectorSize = 0;
  std::uint32_t sectorsPerTrack = 0;
  std::uint32_t heads = 0;
  std::uint32_t cylinders = 0;
  std::uint64_t Sectors() const { return std::uint64_t{sectorsPerTrack} * heads * cylinders; }
};

struct DiskLayout {
  ImageFormat format = ImageFormat::kRaw;
  DiskGeometry geometry;
  // True for a floppy container (FDI, D88, NFD, a raw floppy size): no partition table.
  bool floppy = false;
  // A run of bytes: the disk's byte 0 at dataOffset, dataLength bytes long (the file may end
  // sooner; what lies past its end cannot be read).
  std::uint64_t dataOffset = 0;
  std::uint64_t dataLength = 0;
  // A table instead, when not empty: the file offset of each LBA, kMissing for a sector the
  // image does not hold (or holds with a read error).
  static constexpr std::int64_t kMissing = -1;
  std::vector<std::int64_t> sectors;

  // The disk's length in bytes.
  std::uint64_t Length() const {
    return sectors.empty() ? dataLength : std::uint64_t{sectors.size()} * geometry.sectorSize;
  }
  // n bytes at a disk offset; false when any lies outside the disk, in a missing sector or
  // past the end of the file.
  bool Read(const ImageBytes& bytes, std::uint64_t offset, void* out, std::size_t n) const;
};

}  // namespace venko::image
