/*
 * Turns host times and byte counts into the narrow fields DOS uses, and packed stamps back into
 * host times. Both stamp directions go through the process's local time zone, so a round trip
 * needs that setting unchanged. No state is kept between calls.
 */
#include "machine/dos_values.h"

#include <time.h>

namespace venko {
namespace {

constexpr DosStamp kEarliest{0x0000, (0 << 9) | (1 << 5) | 1};
constexpr DosStamp kLatest{(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};

}  // namespace

DosStamp ToDosStamp(std::time_t t) {
  struct tm local;
  // Conversion fails when the year does not fit tm_year, so the sign of t picks the end of the
  // range.
  if (!localtime_r(&t, &local)) return t < 0 ? kEarliest : kLatest;
  int year = local.tm_year + 1900;
  if (year < 1980) return kEarliest;
  if (year > 2107) return kLatest;
  DosStamp stamp;
  stamp.time = static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  stamp.date = static_cast<std::uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  return stamp;
}

std::time_t FromDosStamp(std::uint16_t time, std::uint16_t date) {
  struct tm local{};
  local.tm_year = (date >> 9) + 80;
  // mktime normalises zero fields: date 0 gives month -1 and day 0, hence 30 November 1979.
  local.tm_mon = ((date >> 5) & 0x0F) - 1;
  local.tm_mday = date & 0x1F;
  local.tm_hour = time >> 11;
  local.tm_min = (time >> 5) & 0x3F;
  local.tm_sec = (time & 0x1F) * 2;
  local.tm_isdst = -1;
  return mktime(&local);
}

DiskFree ToDosFreeSpace(std::uint64_t totalBytes, std::uint64_t freeBytes) {
  constexpr std::uint64_t kSector = 512;
  constexpr std::uint64_t kMaxClusters = 65535;
  // For 100,000,000 bytes, 1 and 2 sectors give 195312 and 97656 clusters, so it stops at 4 with
  // 48828.
  std::uint64_t sectorsPerCluster = 1;
  while (sectorsPerCluster < 64 && totalBytes / (kSector * sectorsPerCluster) > kMaxClusters) sectorsPerCluster *= 2;
  std::uint64_t clusterBytes = kSector * sectorsPerCluster;
  std::uint64_t total = totalBytes / clusterBytes;
  if (total > kMaxClusters) total = kMaxClusters;
  std::uint64_t free = freeBytes / clusterBytes;
  // Once total is capped, a large disk's free count could exceed it.
  if (free > total) free = total;
  DiskFree out;
  out.sectorsPerCluster = static_cast<std::uint16_t>(sectorsPerCluster);
  out.freeClusters = static_cast<std::uint16_t>(free);
  out.bytesPerSector = static_cast<std::uint16_t>(kSector);
  out.totalClusters = static_cast<std::uint16_t>(total);
  return out;
}

std::time_t HostNow() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec;
}

}  // namespace venko
