/*
 * Checks the conversion of host disk sizes into 16-bit DOS cluster counts, and of host times into
 * packed DOS stamps and back.
 */
#include "machine/dos_values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace venko {
namespace {

TEST(DosValues, FreeSpaceIsCappedSoNoProductOverflows) {
  struct Case {
    std::uint64_t total, free;
    std::uint16_t sectorsPerCluster, totalClusters, freeClusters;
  };
  // 100,000,000 bytes are 195,312 sectors; clusters of 4 are the first to bring the count under
  // 65,536, giving 48,828.
  const Case cases[] = {
      {10'000'000, 5'000'000, 1, 19531, 9765},
      {100'000'000, 1'000'000, 4, 48828, 488},
      {0, 0, 1, 0, 0},
      {4'000'000'000'000, 3'000'000'000'000, 64, 65535, 65535},  // 4 TB: as much as DOS can count
      {1'000'000'000'000, 1'000, 64, 65535, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    DiskFree f = ToDosFreeSpace(c.total, c.free);
    EXPECT_EQ(f.bytesPerSector, 512);
    EXPECT_EQ(f.sectorsPerCluster, c.sectorsPerCluster);
    EXPECT_EQ(f.totalClusters, c.totalClusters);
    EXPECT_EQ(f.freeClusters, c.freeClusters);
    // The 64-bit factor keeps a wrong, larger product from wrapping; 65535 * 64 * 512 is exactly
    // the limit.
    EXPECT_LE(std::uint64_t{f.totalClusters} * f.sectorsPerCluster * f.bytesPerSector, 0x7FFF8000u);
  }
}

TEST(DosValues, StampsRoundTripInLocalTime) {
  // In POSIX notation JST-9 lies nine hours east of UTC, hence the subtraction below.
  setenv("TZ", "JST-9", 1);
  tzset();
  std::uint16_t time = 23 << 11 | 59 << 5 | 29, date = 44 << 9 | 2 << 5 | 29;  // 2024-02-29 23:59:58
  std::time_t t = FromDosStamp(time, date);
  EXPECT_EQ(t, 1709251198 - 9 * 3600);
  DosStamp back = ToDosStamp(t);
  EXPECT_EQ(back.time, time);
  EXPECT_EQ(back.date, date);
  EXPECT_EQ(ToDosStamp(t + 1).time, time);  // two-second steps
  setenv("TZ", "UTC", 1);
  tzset();
}

}  // namespace
}  // namespace venko
