#include "support/small_file_system.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace venko::testing {

namespace {

// The test process gets mounts of its own once: what it mounts vanishes with it, even when
// it crashes, and nobody else sees it.
bool PrivateMounts() {
  static const bool ready = [] {
    if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0) return false;
    return mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }();
  return ready;
}

}  // namespace

SmallFileSystem::SmallFileSystem(const std::string& folder, std::size_t bytes) : folder_(folder) {
  if (!PrivateMounts()) return;
  std::string options = "size=" + std::to_string(bytes);
  mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
  if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace venko::testing
