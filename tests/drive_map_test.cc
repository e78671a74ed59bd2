/*
 * Checks the text that maps drive letters to host folders, and the device address derived from
 * each drive's kind. ParseDriveMap fills a list of mounts or an error text, and DeviceAddressOf
 * then works on that list by index.
 */
#include "dos_view/drive_map.h"

#include <gtest/gtest.h>

namespace venko {
namespace {

TEST(DriveMap, ParsesLettersKindsAndPaths) {
  std::vector<DriveMount> drives;
  std::string error;
  // The entries come back sorted by letter, whatever their order in the text. Letters and kinds
  // may be in either case, a missing kind means SASI, the empty entry after the last ';' is
  // skipped, and a trailing '/' is dropped except from the root itself.
  ASSERT_TRUE(ParseDriveMap("d=ram:/dev/shm;A=/;B=FDD:/media/usb/;", drives, error)) << error;
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0].drive, 0);
  EXPECT_EQ(drives[0].kind, DriveKind::kSasi);
  EXPECT_EQ(drives[0].hostRoot, "/");
  EXPECT_EQ(drives[1].drive, 1);
  EXPECT_EQ(drives[1].kind, DriveKind::kFdd);
  EXPECT_EQ(drives[1].hostRoot, "/media/usb");
  EXPECT_EQ(drives[2].drive, 3);
  EXPECT_EQ(drives[2].kind, DriveKind::kRam);
}

TEST(DriveMap, RefusesBadEntriesWithAText) {
  struct Case {
    const char* text;
    const char* mentions;
  };
  const Case cases[] = {
      {"A=tape:/x", "unknown drive kind \"tape\""},
      {"Q=/x", "A to P"},
      {"1=/x", "A to P"},
      {"A=/x;a=/y", "drive A is given twice"},
      {"A=relative/path", "absolute"},
      {"A=fdd:relative", "absolute"},
      {"A=", "no folder"},
      {"A=fdd:", "no folder"},
      {"A/x", "'='"},
      {";;", "no drive given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<DriveMount> drives;
    std::string error;
    EXPECT_FALSE(ParseDriveMap(c.text, drives, error));
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    // Holds even when an earlier entry was good, as in "A=/x;a=/y".
    EXPECT_TRUE(drives.empty());
  }
}

TEST(DriveMap, DefaultIsTheWorkingFolderAsDriveA) {
  std::vector<DriveMount> drives = DefaultDriveMap("/home/user/work");
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].drive, 0);
  EXPECT_EQ(drives[0].kind, DriveKind::kSasi);
  EXPECT_EQ(drives[0].hostRoot, "/home/user/work");
}

TEST(DriveMap, DeviceAddressesCountUnitsPerKind) {
  std::vector<DriveMount> drives;
  std::string error;
  ASSERT_TRUE(ParseDriveMap("A=fdd:/a;B=fdd:/b;C=/c;D=scsi:/d;E=/e;F=ram:/f;G=etc:/g;H=scsi:/h", drives, error));
  // The low digit counts the earlier drives of the same kind: C and E are SASI units 80h and 81h,
  // though D stands between them.
  const std::uint8_t expected[] = {0x90, 0x91, 0x80, 0xA0, 0x81, 0xE0, 0x00, 0xA1};
  for (std::size_t i = 0; i < drives.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(DeviceAddressOf(drives, i), expected[i]);
  }
  // An index past the end gives FFh.
  EXPECT_EQ(DeviceAddressOf(drives, drives.size()), 0xFF);
}

}  // namespace
}  // namespace venko
