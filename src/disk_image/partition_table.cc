/*
 * Finds where the FAT partitions of a hard disk start. ReadPartitions looks at the first sector to
 * choose between the PC-98 and the MBR reader, and both return byte offsets. *hasTable is set
 * apart from the list, so a table without usable FAT entries gives true and an empty list.
 */
#include "disk_image/partition_table.h"

#include <algorithm>
#include <cstring>

namespace venko::image {
namespace {

constexpr int kPc98Entries = 16;

// The file-system byte of a PC-98 entry, without its "active" bit: FAT12, FAT16 below 32 MB,
// FAT16.
bool IsPc98Fat(std::uint8_t sid) {
  const std::uint8_t system = sid & 0x7F;
  return system == 0x01 || system == 0x11 || system == 0x21;
}

bool IsMbrFat(std::uint8_t type) { return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E; }

std::vector<Partition> Pc98Table(const ImageBytes& bytes, const DiskLayout& layout) {
  std::vector<Partition> out;
  const DiskGeometry& g = layout.geometry;
  const std::uint32_t size = g.sectorSize;
  std::vector<std::uint8_t> table(size);
  if (!layout.Read(bytes, size, table.data(), size)) return out;
  // A 256-byte sector holds only 8 entries, so the count is capped to stay inside the buffer.
  const int entries = std::min<int>(kPc98Entries, static_cast<int>(size / 32));
  for (int i = 0; i < entries; ++i) {
    const std::uint8_t* e = &table[32 * i];
    const std::uint8_t mid = e[0], sid = e[1];
    if (mid == 0 || sid == 0 || !IsPc98Fat(sid) || e[2] != 0 || e[3] != 0) continue;
    const std::uint32_t sector = e[8], head = e[9], cylinder = Le16(e + 10);
    if (sector >= g.sectorsPerTrack || head >= g.heads) continue;
    // With 8 heads and 33 sectors per track, cylinder 1, head 0, sector 0 is (1 * 8 + 0) * 33 + 0
    // = 264, or byte 67584 with 256-byte sectors.
    const std::uint64_t lba = (std::uint64_t{cylinder} * g.heads + head) * g.sectorsPerTrack + sector;
    if (lba == 0 || lba >= layout.Length() / size) continue;
    std::string name(reinterpret_cast<const char*>(e + 16), 16);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    // The slot is the place in the table, so skipped entries leave gaps in the numbering.
    out.push_back(Partition{i + 1, lba * size, std::move(name)});
  }
  return out;
}

std::vector<Partition> MbrTable(const std::uint8_t* sector, const DiskLayout& layout) {
  std::vector<Partition> out;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t* e = sector + 0x1BE + 16 * i;
    if (!IsMbrFat(e[4])) continue;
    const std::uint64_t lba = Le32(e + 8);
    if (lba == 0 || lba >= layout.Length() / 512) continue;
    out.push_back(Partition{i + 1, lba * 512, ""});
  }
  return out;
}

}  // namespace

std::vector<Partition> ReadPartitions(const ImageBytes& bytes, const DiskLayout& layout, bool* hasTable) {
  *hasTable = false;
  std::uint8_t sector[512];
  const std::uint32_t size = layout.geometry.sectorSize;
  // With 256-byte sectors only the first half of the buffer is filled, which is why the mark at
  // 510 is looked at only after size is known to be at least 512.
  if (size < 256 || !layout.Read(bytes, 0, sector, size < 512 ? size : 512)) return {};
  if (std::memcmp(sector + 4, "IPL1", 4) == 0) {
    *hasTable = true;
    return Pc98Table(bytes, layout);
  }
  // An IBM-PC disk: 55h AAh at the end of sector 0 and no BPB there (a volume's boot sector
  // carries the same mark).
  if (size >= 512 && sector[510] == 0x55 && sector[511] == 0xAA && sector[0] != 0xEB && sector[0] != 0xE9) {
    *hasTable = true;
    return MbrTable(sector, layout);
  }
  return {};
}

}  // namespace venko::image
