#include "support/small_file_system.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace venko::testing {

namespace {

// The test process gets mounts of its own once: what it mounts vanishes with it, even when
// it crashes, and nobody else sees it. Empty when it has them, else why not.
const std::string& PrivateMounts() {
  static const std::string whyNot = []() -> std::string {
    if (geteuid() != 0) return "not root";
    if (unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace of its own: ") + std::strerror(errno);
    // In a plain chroot "/" is no mount point, and its propagation cannot be changed.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("the root folder's mounts cannot be made private (is / a mount point?): ") +
             std::strerror(errno);
    }
    return "";
  }();
  return whyNot;
}

}  // namespace

SmallFileSystem::SmallFileSystem(const std::string& folder, std::size_t bytes) : folder_(folder) {
  whyNot_ = PrivateMounts();
  if (!whyNot_.empty()) return;
  std::string options = "size=" + std::to_string(bytes);
  mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
  if (!mounted_) whyNot_ = std::string("mount refused: ") + std::strerror(errno);
}

SmallFileSystem::~SmallFileSystem() {
  if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace venko::testing
