#include "dos_view/mount_table.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace venko {
namespace {

TEST(MountTable, TakesTheMountPointFieldWithEscapesDecoded) {
  const char* text =
      "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
      "40 28 8:1 / /media/my\\040disk rw - ext4 /dev/sdb1 rw\n"
      "41 28 8:2 /sub /mnt/tab\\011and\\134back rw - ext4 /dev/sdb2 rw\n"
      "short line\n"
      "\n"
      "50 28 0:40 / /last rw - tmpfs tmpfs rw";
  // Octal 040, 011 and 134 are space, tab and backslash; the short and empty lines yield nothing,
  // and the last line needs no newline.
  std::vector<std::string> expected = {"/proc", "/media/my disk", "/mnt/tab\tand\\back", "/last"};
  EXPECT_EQ(ParseMountPoints(text), expected);
}

// Whether the kernel says that this process's "/" is the root of a mount; unknown (an older
// kernel) counts as yes. In a plain chroot it is a folder of another mount, and no table lists it.
bool RootIsAMount() {
  struct statx root{};
  if (statx(AT_FDCWD, "/", 0, STATX_BASIC_STATS, &root) != 0) return true;
  if (!(root.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)) return true;
  return (root.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

TEST(MountTable, ThisProcessHasARoot) {
  if (!RootIsAMount()) GTEST_SKIP() << "this process's / is no mount point (a plain chroot)";
  std::vector<std::string> points = ReadMountPoints();
  EXPECT_NE(std::find(points.begin(), points.end(), "/"), points.end());
}

}  // namespace
}  // namespace venko
