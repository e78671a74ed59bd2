/*
 * Takes a volume's parameters from its boot sector and accepts them only if the areas they
 * describe fit together and fit the volume. For a disk without usable ones, a table gives
 * parameters by geometry instead. Both paths fill the same struct, so the caller can go on alike
 * with either.
 */
#include "disk_image/fat_boot_sector.h"

#include "disk_image/image_bytes.h"

namespace venko::image {
namespace {

bool PowerOfTwo(std::uint32_t v) { return v && (v & (v - 1)) == 0; }

// The checks every volume must pass, from the BPB or from the defaults.
bool Sane(const BootParameters& p) {
  // Comes first because the checks below divide by the sector size.
  if (p.bytesPerSector < 256 || p.bytesPerSector > 2048 || !PowerOfTwo(p.bytesPerSector)) return false;
  // PowerOfTwo refuses 0 too, which keeps the cluster division below valid.
  if (!PowerOfTwo(p.sectorsPerCluster) || p.sectorsPerCluster > 128) return false;
  if (p.reservedSectors < 1 || p.fats < 1 || p.fats > 4 || p.sectorsPerFat < 1) return false;
  // The root directory must fill whole sectors, so with 512-byte sectors its entry count is a
  // multiple of 16.
  if (p.rootEntries == 0 || (p.rootEntries * 32) % p.bytesPerSector != 0) return false;
  const std::uint64_t rootSectors = std::uint64_t{p.rootEntries} * 32 / p.bytesPerSector;
  const std::uint64_t dataStart = p.reservedSectors + std::uint64_t{p.fats} * p.sectorsPerFat + rootSectors;
  // Without this the unsigned subtraction below could wrap to a huge cluster count.
  if (p.totalSectors <= dataStart) return false;
  // A FAT16 volume has fewer than 65525 clusters; the FAT must hold an entry for each.
  const std::uint64_t clusters = (p.totalSectors - dataStart) / p.sectorsPerCluster;
  if (clusters < 1 || clusters > 65524) return false;
  const std::uint64_t fatBits = std::uint64_t{p.sectorsPerFat} * p.bytesPerSector * 8;
  // Entries 0 and 1 belong to no cluster, hence the 2 added. The first floppy row below has 1221
  // clusters, so 1223 entries of 12 bits need 14676 bits, and its 2 sectors of 1024 bytes hold
  // 16384.
  return fatBits >= (clusters + 2) * (clusters <= 4084 ? 12 : 16);
}

}  // namespace

std::optional<BootParameters> ParseBootSector(const std::uint8_t* s) {
  BootParameters p;
  p.bytesPerSector = Le16(s + 0x0B);
  p.sectorsPerCluster = s[0x0D];
  p.reservedSectors = Le16(s + 0x0E);
  p.fats = s[0x10];
  p.rootEntries = Le16(s + 0x11);
  p.totalSectors = Le16(s + 0x13);
  // A zero 16-bit count means the total is in the 32-bit field.
  if (p.totalSectors == 0) p.totalSectors = Le32(s + 0x20);
  p.media = s[0x15];
  p.sectorsPerFat = Le16(s + 0x16);
  p.sectorsPerTrack = Le16(s + 0x18);
  p.heads = Le16(s + 0x1A);
  if (p.media < 0xF0 && p.media != 0) return std::nullopt;
  if (!Sane(p)) return std::nullopt;
  return p;
}

std::optional<BootParameters> FloppyDefaults(const DiskGeometry& g) {
  struct Known {
    DiskGeometry geometry;
    BootParameters parameters;
  };
  // bytes, spt, heads, cylinders -> bytes, spc, reserved, FATs, root, total, media, per FAT.
  static const Known kKnown[] = {
      {{1024, 8, 2, 77}, {1024, 1, 1, 2, 192, 1232, 0xFE, 2, 8, 2}},
      {{512, 15, 2, 80}, {512, 1, 1, 2, 224, 2400, 0xF9, 7, 15, 2}},
      {{512, 18, 2, 80}, {512, 1, 1, 2, 224, 2880, 0xF0, 9, 18, 2}},
      {{512, 8, 2, 80}, {512, 2, 1, 2, 112, 1280, 0xFB, 2, 8, 2}},
      {{512, 9, 2, 80}, {512, 2, 1, 2, 112, 1440, 0xF9, 3, 9, 2}},
  };
  for (const Known& k : kKnown) {
    // Up to three extra cylinders still match, so an 80-cylinder row takes 80 to 83, but the total
    // stays the row's own.
    if (k.geometry.sectorSize == g.sectorSize && k.geometry.sectorsPerTrack == g.sectorsPerTrack &&
        k.geometry.heads == g.heads && g.cylinders >= k.geometry.cylinders && g.cylinders <= k.geometry.cylinders + 3) {
      return k.parameters;
    }
  }
  return std::nullopt;
}

}  // namespace venko::image
