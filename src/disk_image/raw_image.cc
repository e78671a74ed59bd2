// Header-less images: floppy dumps known by their size, and bare FAT volumes known by their
// boot sector.
#include "disk_image/containers.h"
#include "disk_image/fat_boot_sector.h"

namespace venko::image {
namespace {

struct RawSize {
  std::uint64_t bytes;
  DiskGeometry geometry;
};

// Sizes of the floppy dumps that MS-DOS disks give (tracks x sectors x bytes).
constexpr RawSize kFloppySizes[] = {
    {1261568, {1024, 8, 2, 77}},  {1277952, {1024, 8, 2, 78}},  {1294336, {1024, 8, 2, 79}},
    {1310720, {1024, 8, 2, 80}},  {1228800, {512, 15, 2, 80}},  {1474560, {512, 18, 2, 80}},
    {1720320, {512, 21, 2, 80}},  {1419264, {1024, 9, 2, 77}},  {655360, {512, 8, 2, 80}},
    {737280, {512, 9, 2, 80}},    {368640, {512, 9, 2, 40}},    {327680, {512, 8, 2, 40}},
};

}  // namespace

std::optional<DiskLayout> ParseRawFloppy(const ImageBytes& bytes) {
  for (const RawSize& size : kFloppySizes) {
    if (bytes.Size() != size.bytes) continue;
    DiskLayout layout;
    layout.format = ImageFormat::kRaw;
    layout.geometry = size.geometry;
    layout.floppy = true;
    layout.dataLength = size.bytes;
    return layout;
  }
  return std::nullopt;
}

std::optional<DiskLayout> ParseRawVolume(const ImageBytes& bytes) {
  std::uint8_t sector[kBootSectorBytes];
  if (!bytes.Read(0, sector, sizeof sector)) return std::nullopt;
  std::optional<BootParameters> bpb = ParseBootSector(sector);
  if (!bpb) return std::nullopt;
  DiskLayout layout;
  layout.format = ImageFormat::kRaw;
  layout.geometry = DiskGeometry{bpb->bytesPerSector, bpb->sectorsPerTrack, bpb->heads, 0};
  layout.dataLength = bytes.Size();
  return layout;
}

}  // namespace venko::image
