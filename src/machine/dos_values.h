// Host values in the form DOS reports them: packed time stamps in local time and free space
// in clusters.
#pragma once

#include <cstdint>
#include <ctime>

#include "machine/dos_types.h"

namespace venko {

struct DosStamp {
  std::uint16_t time;  // hour << 11 | minute << 5 | seconds / 2
  std::uint16_t date;  // (year - 1980) << 9 | month << 5 | day
};

// The host clock in seconds, read without a system call (vDSO).
std::time_t HostNow();

// Reads the time zone (TZ) again, as tzset() does, and forgets what was worked out for the
// zone before: every reading of the zone goes through here, before any stamp is converted and
// while no other thread converts one.
void SetLocalTimeZone();

// A host time in local time (as localtime_r gives it, for the zone SetLocalTimeZone read),
// 2-second resolution, clamped to 1980-01-01 00:00:00 .. 2107-12-31 23:59:58.
DosStamp ToDosStamp(std::time_t t);

// The host time of a packed DOS time stamp in local time (mktime with isdst = -1).
std::time_t FromDosStamp(std::uint16_t time, std::uint16_t date);

// Free space as DOS gives it: 512-byte sectors, sectors per cluster a power of two up to 64,
// at most 65535 clusters, so that no 16- or 32-bit product of the fields overflows.
DiskFree ToDosFreeSpace(std::uint64_t totalBytes, std::uint64_t freeBytes);

}  // namespace venko
