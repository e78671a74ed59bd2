#include "disk_image/disk_image.h"

#include <cstring>
#include <optional>

#include "disk_image/containers.h"

namespace venko::image {
namespace {

// Geometries tried for a header-less hard-disk dump with a PC-98 partition table, whose
// start cylinders mean nothing without one: the IDE and SASI layouts of the emulators.
constexpr DiskGeometry kRawHardDiskGeometries[] = {
    {512, 17, 8, 0}, {512, 63, 16, 0}, {512, 255, 16, 0}, {512, 32, 8, 0}, {256, 33, 8, 0}, {256, 33, 4, 0}, {256, 33, 6, 0},
};

std::optional<DiskLayout> Recognise(const ImageBytes& bytes) {
  // Magic numbers first, then headers that must agree with themselves and the file, then
  // what a header-less file shows.
  for (auto parse : {ParseNhd, ParseNfd, ParseAnex86, ParseD88, ParseThd, ParseRawVolume, ParseRawFloppy}) {
    if (std::optional<DiskLayout> layout = parse(bytes)) return layout;
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<DiskImage> DiskImage::Open(std::unique_ptr<ImageBytes> bytes, std::string& why) {
  std::unique_ptr<DiskImage> disk(new DiskImage);
  disk->bytes_ = std::move(bytes);
  if (std::optional<DiskLayout> layout = Recognise(*disk->bytes_)) {
    disk->layout_ = std::move(*layout);
    std::string because;
    if (disk->FindVolumes(because)) return disk;
    why = std::string("a ") + FormatName(disk->layout_.format) + " image without a FAT volume (" + because + ")";
    return nullptr;
  }
  // A hard-disk dump without a header: the geometry under which its table finds volumes (an
  // IBM-PC table gives its starts as sector numbers and needs none).
  std::uint8_t head[512];
  const bool sector0 = disk->bytes_->Read(0, head, sizeof head);
  if (sector0 && head[510] == 0x55 && head[511] == 0xAA && std::memcmp(head + 4, "IPL1", 4) != 0) {
    disk->layout_ = DiskLayout{};
    disk->layout_.geometry = DiskGeometry{512, 63, 16, static_cast<std::uint32_t>(disk->bytes_->Size() / (512 * 63 * 16))};
    disk->layout_.dataLength = disk->bytes_->Size();
    std::string because;
    if (disk->FindVolumes(because)) return disk;
  }
  if (sector0 && std::memcmp(head + 4, "IPL1", 4) == 0) {
    for (DiskGeometry g : kRawHardDiskGeometries) {
      g.cylinders = static_cast<std::uint32_t>(disk->bytes_->Size() / (std::uint64_t{g.sectorSize} * g.sectorsPerTrack * g.heads));
      if (g.cylinders == 0) continue;
      disk->layout_ = DiskLayout{};
      disk->layout_.geometry = g;
      disk->layout_.dataLength = disk->bytes_->Size();
      disk->volumes_.clear();
      disk->passed_.clear();
      std::string because;
      if (disk->FindVolumes(because)) return disk;
    }
  }
  why = "no disk image this program reads (no HDI, FDI, NHD, THD, D88 or NFD header, no FAT boot sector, no floppy size)";
  return nullptr;
}

bool DiskImage::FindVolumes(std::string& why) {
  bool hasTable = false;
  std::vector<Partition> partitions;
  if (!layout_.floppy) partitions = ReadPartitions(*bytes_, layout_, &hasTable);
  if (!hasTable) {
    std::optional<FatVolume> v = FatVolume::Open(*bytes_, layout_, 0, layout_.floppy, why);
    if (!v) return false;
    volumes_.push_back(ImageVolume{0, "", std::move(*v)});
    return true;
  }
  for (const Partition& p : partitions) {
    std::string because;
    std::optional<FatVolume> v = FatVolume::Open(*bytes_, layout_, p.offset, false, because);
    if (v) {
      volumes_.push_back(ImageVolume{p.slot, p.name, std::move(*v)});
    } else {
      passed_.push_back("partition " + std::to_string(p.slot) + ": " + because);
    }
  }
  if (volumes_.empty()) {
    why = partitions.empty() ? "its partition table has no FAT partition" : passed_.front();
    return false;
  }
  return true;
}

}  // namespace venko::image
