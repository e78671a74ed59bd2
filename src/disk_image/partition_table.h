// The partitions of a hard disk: the PC-98 table (sector 0 an IPL with "IPL1" at byte 4,
// sector 1 up to 16 entries of 32 bytes, start given as sector, head, cylinder counted from 0
// in the container's geometry) and, for IBM-PC disks, the four entries of an MBR. Only the
// start of a partition is used: the FAT volume found there says how long it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk_image/disk_layout.h"
#include "disk_image/image_bytes.h"

namespace venko::image {

struct Partition {
  int slot = 0;               // the entry's place in the table, from 1
  std::uint64_t offset = 0;   // of its first byte on the disk
  std::string name;           // the table's 16-byte name (PC-98), blanks trimmed
};

// The FAT partitions of the table in table order (entries whose start lies outside the disk
// are passed by); has a table tells whether the disk has a partition table at all.
std::vector<Partition> ReadPartitions(const ImageBytes& bytes, const DiskLayout& layout, bool* hasTable);

}  // namespace venko::image
