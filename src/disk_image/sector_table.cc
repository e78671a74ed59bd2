/*
 * Turns a loose list of sector records into a table of file offsets indexed by LBA. It first
 * settles one sector size and one sectors-per-track count from the lowest track, then sizes the
 * table for the highest track, and last goes over the records again to fill the places. The layout
 * is written only after the checks have passed, so a false result leaves it as it was.
 */
#include "disk_image/sector_table.h"

#include <algorithm>

namespace venko::image {
namespace {

// The sector count of a track: as its first record states it, else its records of the size.
std::uint32_t SectorsOf(const std::vector<SectorRecord>& records, std::uint32_t track, std::uint8_t n) {
  std::uint32_t count = 0, stated = 0;
  bool first = true;
  for (const SectorRecord& s : records) {
    if (s.track != track) continue;
    if (first) stated = s.trackSectors;
    first = false;
    if (s.n == n) ++count;
  }
  return stated >= 1 && stated <= 64 ? stated : count;
}

bool Unreadable(std::uint8_t status) { return status == 0xA0 || status == 0xB0 || status == 0xE0 || status == 0xF0; }

}  // namespace

bool BuildSectorTable(const std::vector<SectorRecord>& records, std::uint32_t heads, DiskLayout& layout) {
  if (records.empty() || heads < 1 || heads > 2) return false;
  // The format of track 0 decides; a disk without it takes the first track there is.
  std::uint32_t first = records.front().track;
  for (const SectorRecord& s : records) first = std::min(first, s.track);
  std::uint8_t n = 0xFF;
  for (const SectorRecord& s : records) {
    if (s.track == first) {
      n = s.n;
      break;
    }
  }
  if (n > 4) return false;  // 128..2048 bytes
  const std::uint32_t size = 128u << n;
  const std::uint32_t spt = SectorsOf(records, first, n);
  if (spt < 1 || spt > 64) return false;
  std::uint32_t lastTrack = 0;
  for (const SectorRecord& s : records) lastTrack = std::max(lastTrack, s.track);
  // Rounding down and adding one covers the highest track: with 2 heads a last track of 153 gives
  // 77 cylinders, 154 tracks. So track * spt + r - 1 stays inside the table below for every
  // record, r being held to 1..spt.
  const std::uint32_t cylinders = lastTrack / heads + 1;
  layout.geometry = DiskGeometry{size, spt, heads, cylinders};
  layout.floppy = true;
  layout.sectors.assign(std::size_t{cylinders} * heads * spt, DiskLayout::kMissing);
  for (const SectorRecord& s : records) {
    if (s.n != n || s.r < 1 || s.r > spt || s.dataBytes < size || Unreadable(s.status)) continue;
    std::int64_t& place = layout.sectors[std::size_t{s.track} * spt + (s.r - 1)];
    if (place == DiskLayout::kMissing) place = static_cast<std::int64_t>(s.fileOffset);
  }
  return true;
}

}  // namespace venko::image
