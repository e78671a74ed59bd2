// VENKO_DRIVES from the environment: any text gives drives or a clear error.
#include <cstdint>
#include <string>
#include <vector>

#include "dos_view/drive_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<venko::DriveMount> drives;
  std::string error;
  bool ok = venko::ParseDriveMap(std::string_view(reinterpret_cast<const char*>(data), size), drives, error);
  if (!ok && error.empty()) __builtin_trap();
  for (const venko::DriveMount& d : drives) {
    if (d.drive < 0 || d.drive > 15 || d.hostRoot.empty() || d.hostRoot[0] != '/') __builtin_trap();
  }
  return 0;
}
