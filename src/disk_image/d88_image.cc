// D88: a 2B0h-byte disk header (or 2A0h with 160 track entries), then tracks of 16-byte
// sector headers each followed by its data.
#include <algorithm>
#include <vector>

#include "disk_image/containers.h"
#include "disk_image/sector_table.h"

namespace venko::image {
namespace {

constexpr std::uint32_t kHeader = 0x2B0;
constexpr std::uint32_t kShortHeader = 0x2A0;
constexpr int kTracks = 164;
// More records than any track of a real disk holds: a track that claims more is cut here.
constexpr int kMostRecordsPerTrack = 128;

}  // namespace

std::optional<DiskLayout> ParseD88(const ImageBytes& bytes) {
  std::uint8_t h[kHeader];
  if (!bytes.Read(0, h, sizeof h)) return std::nullopt;
  for (int i = 0x11; i < 0x1A; ++i) {
    if (h[i] != 0) return std::nullopt;
  }
  const std::uint8_t media = h[0x1B];
  if (media != 0x00 && media != 0x10 && media != 0x20 && media != 0x30 && media != 0x40) return std::nullopt;
  const std::uint32_t diskSize = Le32(h + 0x1C);
  if (diskSize < kShortHeader) return std::nullopt;
  // The disk ends at its stated size, or at the end of the file where that comes first.
  const std::uint64_t end = std::min<std::uint64_t>(diskSize, bytes.Size());

  // A header of 2A0h bytes has 160 entries: what follows them is already track 0, so the
  // smallest of the first 160 offsets says how many there are.
  std::uint32_t offsets[kTracks];
  auto smallestOf = [&](int count) {
    std::uint32_t smallest = 0;
    for (int t = 0; t < count; ++t) {
      if (offsets[t] && (!smallest || offsets[t] < smallest)) smallest = offsets[t];
    }
    return smallest;
  };
  for (int t = 0; t < kTracks; ++t) offsets[t] = Le32(h + 0x20 + 4 * t);
  const int tracks = smallestOf(160) == kShortHeader ? 160 : kTracks;
  const std::uint32_t smallest = smallestOf(tracks);
  if (smallest == 0 || smallest < (tracks == 160 ? kShortHeader : kHeader)) return std::nullopt;

  std::vector<SectorRecord> records;
  for (int t = 0; t < tracks; ++t) {
    const std::uint64_t start = offsets[t];
    if (start == 0 || start >= end) continue;  // absent, or outside the disk: passed by
    // A track runs to the next higher track offset, whatever order the table has.
    std::uint64_t stop = end;
    for (int u = 0; u < tracks; ++u) {
      if (offsets[u] > start && offsets[u] < stop) stop = offsets[u];
    }
    // The track's records are read in one piece (a track of a real disk holds some 10 KiB;
    // more than 256 KiB is cut there).
    std::vector<std::uint8_t> track(static_cast<std::size_t>(std::min<std::uint64_t>(stop - start, 256 * 1024)));
    if (!bytes.Read(start, track.data(), track.size())) continue;
    std::size_t at = 0;
    for (int k = 0; k < kMostRecordsPerTrack && at + 16 <= track.size(); ++k) {
      const std::uint8_t* s = &track[at];
      const std::uint32_t data = Le16(s + 14);
      SectorRecord record;
      record.track = static_cast<std::uint32_t>(t);
      record.r = s[2];
      record.n = s[3];
      record.status = s[8];
      record.fileOffset = start + at + 16;
      record.trackSectors = Le16(s + 4);
      record.dataBytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(data, stop - (start + at + 16)));
      records.push_back(record);
      at += 16 + std::size_t{data};
      if (Le16(s + 4) && k + 1 >= Le16(s + 4)) break;  // the track's stated count reached
    }
  }
  DiskLayout layout;
  layout.format = ImageFormat::kD88;
  const std::uint32_t heads = media == 0x30 || media == 0x40 ? 1 : 2;
  if (!BuildSectorTable(records, heads, layout)) return std::nullopt;
  return layout;
}

}  // namespace venko::image
