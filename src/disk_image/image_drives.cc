/*
 * Sorts the drive map into folder drives and drives inside disk images, opening the images on the
 * way. ImagePath decides which kind an entry is; SplitImageDrives then shares one open DiskImage
 * among the drives made from it. An image that can't be opened still gets an entry, with a null
 * disk and a note, so its letter stays taken.
 */
#include "disk_image/image_drives.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace venko {
namespace {

bool IsFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// "/disks/pc98.hdi:2" -> "/disks/pc98.hdi" and 2, where the file is there; 0 for no number.
bool ImagePath(const std::string& root, std::string& file, int& partition) {
  partition = 0;
  // The whole path is tried first, so a file whose own name ends in ":2" is taken under that name.
  if (IsFile(root)) {
    file = root;
    return true;
  }
  const std::size_t colon = root.rfind(':');
  if (colon == std::string::npos || colon + 1 >= root.size() || root.size() - colon > 3) return false;
  int n = 0;
  for (std::size_t i = colon + 1; i < root.size(); ++i) {
    if (root[i] < '0' || root[i] > '9') return false;
    n = n * 10 + (root[i] - '0');
  }
  if (n < 1 || !IsFile(root.substr(0, colon))) return false;
  file = root.substr(0, colon);
  partition = n;
  return true;
}

}  // namespace

SplitDrives SplitImageDrives(const std::vector<DriveMount>& drives) {
  SplitDrives out;
  std::vector<bool> named(16);
  // The whole map is marked before any image is opened, so an image that spreads over several
  // letters can't take one a later entry names. d.drive indexes 16 flags and must be 0 to 15.
  for (const DriveMount& d : drives) named[d.drive] = true;
  for (const DriveMount& d : drives) {
    std::string file;
    int partition = 0;
    if (!ImagePath(d.hostRoot, file, partition)) {
      out.folders.push_back(d);
      out.all.push_back(d);
      continue;
    }
    const std::string letter(1, static_cast<char>('A' + d.drive));
    auto bytes = std::make_unique<image::FileBytes>(file.c_str());
    std::string why;
    std::shared_ptr<const image::DiskImage> disk;
    if (!bytes->IsOpen()) {
      why = std::strerror(bytes->OpenError());
    } else if (!bytes->IsRegularFile()) {
      why = "not a regular file";
    } else {
      disk = image::DiskImage::Open(std::move(bytes), why);
    }
    if (disk && partition > static_cast<int>(disk->Volumes().size())) {
      why = "it has no FAT partition " + std::to_string(partition) + " (it has " +
            std::to_string(disk->Volumes().size()) + ")";
      disk.reset();
    }
    if (!disk) {
      out.notes.push_back("venko: drive " + letter + ": " + file + ": " + why + "; the drive is not ready");
      out.images.push_back(ImageDrive{d.drive, d.kind, nullptr, 0});
      out.all.push_back(d);
      continue;
    }
    for (const std::string& passed : disk->Passed()) {
      out.notes.push_back("venko: drive " + letter + ": " + file + ": " + passed + ", passed by");
    }
    if (partition > 0) {
      out.images.push_back(ImageDrive{d.drive, d.kind, disk, partition - 1});
      out.all.push_back(d);
      continue;
    }
    // One drive per volume from the named letter on; a letter the map names itself stays
    // what the map says.
    int next = d.drive;
    // The first volume keeps d.drive, which is already marked, so skipping starts with the second.
    // If C holds three volumes and the map also names D, they land on C, E and F.
    for (std::size_t v = 0; v < disk->Volumes().size(); ++v) {
      while (v > 0 && next < 16 && named[next]) ++next;
      if (next >= 16) {
        out.notes.push_back("venko: " + file + ": no drive letter left for partition " +
                            std::to_string(disk->Volumes()[v].slot));
        break;
      }
      named[next] = true;
      out.images.push_back(ImageDrive{next, d.kind, disk, static_cast<int>(v)});
      out.all.push_back(DriveMount{next, d.kind, d.hostRoot});
      ++next;
    }
  }
  // Extra volumes were appended right after their image, which can leave C, E, F, D.
  std::sort(out.all.begin(), out.all.end(), [](const DriveMount& a, const DriveMount& b) { return a.drive < b.drive; });
  return out;
}

}  // namespace venko
