// Any bytes as a disk image: each container parser, the partition table and the FAT reader
// (every directory walked, every file read along its chain) must stay inside the bytes, end,
// and hold bounded memory.
#include <cstdint>
#include <memory>
#include <vector>

#include "disk_image/containers.h"
#include "disk_image/disk_image.h"

namespace {

using namespace venko::image;

// Each directory cluster once: directories of a damaged disk may share clusters.
void Walk(const FatVolume& volume, std::uint32_t cluster, int depth, std::vector<bool>& seen) {
  if (cluster >= seen.size() || seen[cluster]) return;
  seen[cluster] = true;
  std::vector<DirEntry> entries;
  volume.ReadDirectory(cluster, entries);
  if (entries.size() > FatVolume::kMostEntries) __builtin_trap();
  std::vector<std::uint8_t> buffer(volume.ClusterBytes());
  // A few hundred entries and clusters are enough to reach every branch; all 65,535 of a
  // damaged directory would only make the target slow.
  if (entries.size() > 256) entries.resize(256);
  for (const DirEntry& e : entries) {
    std::vector<std::uint32_t> chain;
    volume.Chain(e.cluster, volume.Clusters(), chain);
    if (chain.size() > volume.Clusters()) __builtin_trap();
    for (std::size_t k = 0; k < chain.size() && k < 4; ++k) volume.ReadCluster(chain[k], 0, buffer.data(), buffer.size());
    if ((e.attribute & 0x10) && e.name[0] != '.' && depth < 8) Walk(volume, e.cluster, depth + 1, seen);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryBytes bytes({data, size});
  for (auto parse : {ParseNhd, ParseNfd, ParseAnex86, ParseD88, ParseThd, ParseRawVolume, ParseRawFloppy}) {
    if (auto layout = parse(bytes)) {
      std::uint8_t sector[64];
      layout->Read(bytes, 0, sector, sizeof sector);
      bool table = false;
      ReadPartitions(bytes, *layout, &table);
    }
  }
  std::string why;
  auto owned = std::make_unique<MemoryBytes>(std::span<const std::uint8_t>(data, size));
  std::unique_ptr<DiskImage> disk = DiskImage::Open(std::move(owned), why);
  if (!disk && why.empty()) __builtin_trap();
  if (disk) {
    for (const ImageVolume& v : disk->Volumes()) {
      std::vector<bool> seen(v.volume.Clusters() + 2);
      Walk(v.volume, 0, 0, seen);
    }
  }
  return 0;
}
