#include "machine/dos_values.h"

#include <gtest/gtest.h>

#include <climits>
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

// The stamp localtime_r gives, field by field, as the reference for the fast conversion.
DosStamp LibraryStamp(std::time_t t) {
  struct tm local;
  if (!localtime_r(&t, &local)) return t < 0 ? DosStamp{0, 1 << 5 | 1} : DosStamp{23 << 11 | 59 << 5 | 29, 127 << 9 | 12 << 5 | 31};
  const int year = local.tm_year + 1900;
  if (year < 1980) return DosStamp{0, 1 << 5 | 1};
  if (year > 2107) return DosStamp{23 << 11 | 59 << 5 | 29, 127 << 9 | 12 << 5 | 31};
  return DosStamp{static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2),
                  static_cast<std::uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday)};
}

void ExpectStampsAsLibrary(std::time_t t) {
  const DosStamp fast = ToDosStamp(t), library = LibraryStamp(t);
  ASSERT_TRUE(fast.time == library.time && fast.date == library.date) << "at " << t;
}

// Stamps are converted without the library where the zone's offset holds: every time agrees
// with localtime_r, at the ends of the DOS range, around each change of offset (found by
// stepping through the years and narrowed to the second) and between them, in zones with
// half-hour and negative offsets, summer time on either hemisphere, and a change of zone.
TEST(DosValues, StampsAgreeWithTheLibraryInEveryZone) {
  const char* zones[] = {
      "UTC0",
      "JST-9",
      "CET-1CEST,M3.5.0,M10.5.0/3",
      "EST5EDT,M3.2.0,M11.1.0",
      "LHST-10:30LHDT-11,M10.1.0,M4.1.0",     // a half-hour change, southern summer
      "<-0330>3:30<-0230>,M3.2.0/-1,M11.1.0",  // negative half-hour offset, change before midnight
      "NPT-5:45",
      "CET-1CEST,M3.5.0,M10.5.0/3",  // a zone again after another one
  };
  for (const char* zone : zones) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone, 1);
    SetLocalTimeZone();
    for (std::time_t t : {std::time_t{315532800} - 86400 * 3, std::time_t{315532800} - 1, std::time_t{315532800},
                          std::time_t{4354819200LL} - 1, std::time_t{4354819200LL}, std::time_t{-1}, std::time_t{0}}) {
      ExpectStampsAsLibrary(t);
    }
    // Every 5 hours 17 minutes and 3 seconds from 1979 to 2040, and each change of offset.
    long previousOffset = LONG_MIN;
    for (std::time_t t = 283996800; t < 2208988800; t += 5 * 3600 + 17 * 60 + 3) {
      ExpectStampsAsLibrary(t);
      struct tm local;
      localtime_r(&t, &local);
      if (previousOffset != LONG_MIN && local.tm_gmtoff != previousOffset) {
        std::time_t before = t - (5 * 3600 + 17 * 60 + 3), after = t;
        while (after - before > 1) {
          const std::time_t middle = before + (after - before) / 2;
          struct tm m;
          localtime_r(&middle, &m);
          (m.tm_gmtoff == previousOffset ? before : after) = middle;
        }
        for (std::time_t near = after - 3; near <= after + 3; ++near) ExpectStampsAsLibrary(near);
      }
      previousOffset = local.tm_gmtoff;
    }
  }
  setenv("TZ", "UTC", 1);
  SetLocalTimeZone();
}

TEST(DosValues, StampsRoundTripInLocalTime) {
  setenv("TZ", "JST-9", 1);
  SetLocalTimeZone();
  std::uint16_t time = 23 << 11 | 59 << 5 | 29, date = 44 << 9 | 2 << 5 | 29;  // 2024-02-29 23:59:58
  std::time_t t = FromDosStamp(time, date);
  EXPECT_EQ(t, 1709251198 - 9 * 3600);
  DosStamp back = ToDosStamp(t);
  EXPECT_EQ(back.time, time);
  EXPECT_EQ(back.date, date);
  EXPECT_EQ(ToDosStamp(t + 1).time, time);  // two-second steps
  setenv("TZ", "UTC", 1);
  SetLocalTimeZone();
}

}  // namespace
}  // namespace venko
