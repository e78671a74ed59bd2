// Builds the LBA table of a floppy container that stores sectors with their IDs (D88, NFD):
// the records of each track are collected, and LBA (track x sectors per track + R - 1) takes
// the first record of that track whose sector number is R and whose data is whole and
// readable. Missing, short, and error-status sectors stay missing; duplicates after the first
// are passed by; C and H of the ID are not looked at (they may disagree with the track).
#pragma once

#include <cstdint>
#include <vector>

#include "disk_image/disk_layout.h"

namespace venko::image {

struct SectorRecord {
  std::uint32_t track = 0;  // cylinder x heads + head, as the container's table has it
  std::uint8_t r = 0;       // the sector number of the ID (1-based)
  std::uint8_t n = 0;       // size code: 128 << n bytes
  std::uint8_t status = 0;  // the BIOS status stored with it (A0h, B0h, E0h, F0h: unreadable)
  std::uint32_t dataBytes = 0;  // bytes stored
  std::uint64_t fileOffset = 0;
  std::uint16_t trackSectors = 0;  // the sector count of its track where the container states it
};

// The geometry is chosen from the records of track 0 (or of the first track that has
// records): the size code of its first record, and its sector count as the container states
// it or, where it states none that makes sense, the number of its records of that size. The
// heads are given. Gives false when the records make
// no disk of one sector size.
bool BuildSectorTable(const std::vector<SectorRecord>& records, std::uint32_t heads, DiskLayout& layout);

}  // namespace venko::image
