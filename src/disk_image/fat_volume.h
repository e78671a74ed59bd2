// A FAT12 or FAT16 volume read from a disk: its parameters, its first FAT held in memory (at
// most 128 KiB: 65536 entries), directories read in their on-disk order and files read along
// their cluster chains. Everything read is bounded by the disk: a chain ends at a free, bad
// or out-of-range cluster and at the first cluster it meets again, so no loop or cross-link
// can make a read endless or reach outside the image.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disk_image/disk_layout.h"
#include "disk_image/fat_boot_sector.h"
#include "disk_image/image_bytes.h"

namespace venko::image {

struct DirEntry {
  std::array<char, 11> name{};  // as stored, blank-padded; a leading 05h given back as E5h
  std::uint8_t attribute = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t cluster = 0;  // first cluster; 0 for an empty file (and ".." of a root child)
  std::uint32_t size = 0;
};

// How far a directory could be read.
enum class DirectoryRead : std::uint8_t {
  kWhole,
  kBroken,      // it broke off (a sector that cannot be read, a chain that ends at a bad place)
  kUnreadable,  // not even its start (a first cluster out of range, its first sector missing)
};

class FatVolume {
 public:
  // The most entries read from one directory.
  static constexpr std::size_t kMostEntries = 65535;

  // The volume whose boot sector is at a disk offset. A floppy (floppy set) whose boot
  // sector has no sane BPB is read with the parameters of its geometry, when its FAT starts
  // with a media byte. nullopt, and why in a few words, when there is no volume there.
  static std::optional<FatVolume> Open(const ImageBytes& bytes, const DiskLayout& layout, std::uint64_t offset,
                                       bool floppy, std::string& why);

  const BootParameters& Parameters() const { return p_; }
  bool IsFat12() const { return clusters_ <= 4084; }
  std::uint32_t ClusterBytes() const { return p_.bytesPerSector * p_.sectorsPerCluster; }
  std::uint32_t Clusters() const { return clusters_; }
  std::uint32_t FreeClusters() const { return free_; }
  // The label from the root directory's volume entry (blank-padded, 11 bytes), or "".
  std::string Label() const;

  // The entries of a directory (the root for cluster 0) in on-disk order up to its end
  // mark: free, deleted and long-name entries are left out, everything else is given as
  // stored (the label too; "." and ".." of a subdirectory).
  DirectoryRead ReadDirectory(std::uint32_t cluster, std::vector<DirEntry>& out) const;
  // The clusters of the chain from `first`, at most `most` of them.
  void Chain(std::uint32_t first, std::uint32_t most, std::vector<std::uint32_t>& out) const;
  // n bytes of a data cluster from `within`; false when they cannot be read.
  bool ReadCluster(std::uint32_t cluster, std::uint32_t within, void* out, std::size_t n) const;
  // True for a cluster that may start or continue a chain.
  bool ValidCluster(std::uint32_t cluster) const { return cluster >= 2 && cluster < clusters_ + 2; }

 private:
  FatVolume() = default;
  std::uint32_t Entry(std::uint32_t cluster) const;
  bool ReadSectors(std::uint64_t sector, void* out, std::size_t n) const {
    return layout_->Read(*bytes_, offset_ + sector * p_.bytesPerSector, out, n);
  }

  const ImageBytes* bytes_ = nullptr;
  const DiskLayout* layout_ = nullptr;
  std::uint64_t offset_ = 0;
  BootParameters p_;
  std::uint32_t rootStart_ = 0;  // sectors from the volume's start
  std::uint32_t dataStart_ = 0;
  std::uint32_t clusters_ = 0;
  std::uint32_t free_ = 0;
  std::vector<std::uint8_t> fat_;
};

}  // namespace venko::image
