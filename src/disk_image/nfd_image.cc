// T98-Next .nfd. Revision 0: a fixed table of 163 tracks x 26 sector IDs in the header, the
// sectors' data after it in table order. Revision 1: per-track headers reached through a
// table of 164 offsets, each listing its sectors (and "diag" records of raw reads that hold
// no sector); the data of all tracks after the header, in track order.
#include <cstring>
#include <vector>

#include "disk_image/containers.h"
#include "disk_image/sector_table.h"

namespace venko::image {
namespace {

constexpr std::uint32_t kR0Tracks = 163;
constexpr std::uint32_t kR0Slots = 26;
constexpr std::uint32_t kR0Table = 0x120;
constexpr std::uint32_t kR1Tracks = 164;
// More records than a track of a real disk holds: a track header that claims more is cut.
constexpr std::uint32_t kMostRecords = 128;

bool ReadR0(const ImageBytes& bytes, std::uint32_t dataStart, std::vector<SectorRecord>& records) {
  std::vector<std::uint8_t> table(kR0Tracks * kR0Slots * 16);
  if (!bytes.Read(kR0Table, table.data(), table.size())) return false;
  std::uint64_t at = dataStart;
  for (std::uint32_t t = 0; t < kR0Tracks; ++t) {
    for (std::uint32_t k = 0; k < kR0Slots; ++k) {
      const std::uint8_t* id = &table[(t * kR0Slots + k) * 16];
      if (id[0] == 0xFF) continue;
      if (id[3] > 7) return false;
      const std::uint32_t size = 128u << id[3];
      records.push_back(SectorRecord{t, id[2], id[3], id[6], size, at});
      at += size;
    }
  }
  return true;
}

bool ReadR1(const ImageBytes& bytes, std::uint32_t dataStart, std::vector<SectorRecord>& records) {
  std::uint8_t table[kR1Tracks * 4];
  if (!bytes.Read(kR0Table, table, sizeof table)) return false;
  std::uint64_t at = dataStart;
  for (std::uint32_t t = 0; t < kR1Tracks; ++t) {
    const std::uint32_t place = Le32(table + 4 * t);
    if (place == 0) continue;
    std::uint8_t head[16];
    if (!bytes.Read(place, head, sizeof head)) return false;
    const std::uint32_t sectors = Le16(head), diags = Le16(head + 2);
    if (sectors > kMostRecords || diags > kMostRecords) return false;
    std::uint64_t entry = std::uint64_t{place} + 16;
    for (std::uint32_t k = 0; k < sectors; ++k, entry += 16) {
      std::uint8_t id[16];
      if (!bytes.Read(entry, id, sizeof id) || id[3] > 7) return false;
      const std::uint32_t size = 128u << id[3];
      records.push_back(SectorRecord{t, id[2], id[3], id[6], size, at});
      at += std::uint64_t{size} * (1 + id[10]);  // the retries' copies follow the first
    }
    for (std::uint32_t k = 0; k < diags; ++k, entry += 16) {
      std::uint8_t d[16];
      if (!bytes.Read(entry, d, sizeof d)) return false;
      at += std::uint64_t{Le32(d + 10)} * (1 + d[9]);
    }
  }
  return true;
}

}  // namespace

std::optional<DiskLayout> ParseNfd(const ImageBytes& bytes) {
  std::uint8_t h[0x120];
  if (!bytes.Read(0, h, sizeof h)) return std::nullopt;
  const bool r0 = std::memcmp(h, "T98FDDIMAGE.R0", 15) == 0;
  const bool r1 = std::memcmp(h, "T98FDDIMAGE.R1", 15) == 0;
  if (!r0 && !r1) return std::nullopt;
  const std::uint32_t dataStart = Le32(h + 0x110);
  if (dataStart < 0x120 || dataStart >= bytes.Size()) return std::nullopt;
  std::vector<SectorRecord> records;
  if (!(r0 ? ReadR0(bytes, dataStart, records) : ReadR1(bytes, dataStart, records))) return std::nullopt;
  // A sector whose data would lie past the end of the file holds what is there of it.
  for (SectorRecord& s : records) {
    if (s.fileOffset >= bytes.Size()) {
      s.dataBytes = 0;
    } else if (s.dataBytes > bytes.Size() - s.fileOffset) {
      s.dataBytes = static_cast<std::uint32_t>(bytes.Size() - s.fileOffset);
    }
  }
  DiskLayout layout;
  layout.format = ImageFormat::kNfd;
  const std::uint32_t heads = h[0x115] == 1 ? 1 : 2;
  if (!BuildSectorTable(records, heads, layout)) return std::nullopt;
  return layout;
}

}  // namespace venko::image
