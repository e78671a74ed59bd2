// The drives of VENKO_DRIVES that name disk images rather than folders: `C=/disks/pc98.hdi`
// gives one drive per FAT partition of the image, from C on (D, E ... for the next ones, where
// the map names no other drive there), `C=/disks/pc98.hdi:2` the second FAT partition alone.
// A floppy or a bare volume is one drive. A file that is no image understood is a drive that
// is not ready; a line for standard error says which file and why.
#pragma once

#include <string>
#include <vector>

#include "disk_image/image_dos_files.h"
#include "dos_view/drive_map.h"

namespace venko {

struct SplitDrives {
  std::vector<DriveMount> folders;  // what the POSIX view serves
  std::vector<ImageDrive> images;
  std::vector<DriveMount> all;      // both, in letter order (their DA/UA bytes come from it)
  std::vector<std::string> notes;   // lines for standard error
};

// Takes the image drives out of the map: an entry whose path names a file (or a file and
// ":N") is an image.
SplitDrives SplitImageDrives(const std::vector<DriveMount>& drives);

}  // namespace venko
