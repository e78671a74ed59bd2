// An image file opened as a disk: its container recognised from its content (magic numbers,
// header fields that agree with each other and with the file, a boot sector, a floppy size;
// never the file's name) and the FAT volumes on it: one for a floppy or a bare volume, one per
// FAT partition of a hard disk's table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "disk_image/disk_layout.h"
#include "disk_image/fat_volume.h"
#include "disk_image/image_bytes.h"
#include "disk_image/partition_table.h"

namespace venko::image {

struct ImageVolume {
  int slot = 0;  // the partition's entry in the table, 0 for a disk without a table
  std::string partitionName;
  FatVolume volume;
};

class DiskImage {
 public:
  // The disk in the bytes; nullptr and why (a few words, "no FAT12 or FAT16 boot sector")
  // when they hold no disk with a FAT volume this program reads.
  static std::unique_ptr<DiskImage> Open(std::unique_ptr<ImageBytes> bytes, std::string& why);

  const ImageBytes& Bytes() const { return *bytes_; }
  const DiskLayout& Layout() const { return layout_; }
  const std::vector<ImageVolume>& Volumes() const { return volumes_; }
  // Partitions of the table that hold no volume this program reads, with why.
  const std::vector<std::string>& Passed() const { return passed_; }

 private:
  DiskImage() = default;
  bool FindVolumes(std::string& why);

  std::unique_ptr<ImageBytes> bytes_;
  DiskLayout layout_;
  std::vector<ImageVolume> volumes_;
  std::vector<std::string> passed_;
};

}  // namespace venko::image
