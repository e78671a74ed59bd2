// The walk of a disk image, in process: the image opened (container, partition table, FAT)
// and every directory listed with find first/next and every entry's details loaded, as the
// finder's walk does, repeated; the median time per walk of each image named.
//
//   image_walk_bench IMAGE...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "disk_image/disk_image.h"
#include "disk_image/image_dos_files.h"

namespace {

using namespace venko;

int Walk(ImageDosFiles& dos, const std::string& folder) {
  int entries = 0;
  std::vector<std::string> subfolders;
  FindRecord record{};
  for (int r = dos.FindFirst((folder + "*.*").c_str(), kAttrHidden | kAttrSystem | kAttrDirectory, record);
       r == kDosOk; r = dos.FindNext(record)) {
    const std::string name = record.name;
    if (name == "." || name == "..") continue;
    ++entries;
    dos.LoadDetails(record);
    if (record.attribute & kAttrDirectory) subfolders.push_back(folder + name + "\\");
  }
  for (const std::string& sub : subfolders) entries += Walk(dos, sub);
  return entries;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: image_walk_bench IMAGE...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    std::vector<double> times;
    int entries = 0;
    for (int round = 0; round < 51; ++round) {
      const auto start = std::chrono::steady_clock::now();
      std::string why;
      std::shared_ptr<image::DiskImage> disk = image::DiskImage::Open(std::make_unique<image::FileBytes>(argv[i]), why);
      if (!disk) {
        std::fprintf(stderr, "%s: %s\n", argv[i], why.c_str());
        return 1;
      }
      ImageDosFiles dos({{1, DriveKind::kSasi, disk, 0}});
      entries = Walk(dos, "B:\\");
      times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%-40s %6d entries  open and walk: median %8.1f us  (min %8.1f us)\n", argv[i], entries,
                times[times.size() / 2], times.front());
  }
  return 0;
}
