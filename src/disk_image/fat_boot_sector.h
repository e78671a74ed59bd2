// The BIOS parameter block of a FAT boot sector, checked for sense, and the parameters that
// PC-98 MS-DOS floppies of a known geometry have when their boot sector carries none.
#pragma once

#include <cstdint>
#include <optional>

#include "disk_image/disk_layout.h"

namespace venko::image {

inline constexpr std::size_t kBootSectorBytes = 512;

struct BootParameters {
  std::uint32_t bytesPerSector = 0;  // 256 .. 2048, a power of two
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t reservedSectors = 0;
  std::uint32_t fats = 0;
  std::uint32_t rootEntries = 0;
  std::uint32_t totalSectors = 0;
  std::uint8_t media = 0;
  std::uint32_t sectorsPerFat = 0;
  std::uint32_t sectorsPerTrack = 0;  // informational: PC-98 hard disks may hold 0 here
  std::uint32_t heads = 0;
};

// The parameters of the boot sector's first 512 bytes, or nullopt when they are no FAT12 or
// FAT16 volume (a size not a power of two, no FAT, a FAT or root too big for the volume ...).
std::optional<BootParameters> ParseBootSector(const std::uint8_t* sector);

// The parameters of an MS-DOS floppy of the geometry, for a disk whose boot sector has no
// sane BPB (the first FAT entry's media byte confirms them); nullopt for a geometry that no
// MS-DOS floppy has.
std::optional<BootParameters> FloppyDefaults(const DiskGeometry& geometry);

}  // namespace venko::image
