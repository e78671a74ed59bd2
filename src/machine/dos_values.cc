#include "machine/dos_values.h"

#include <time.h>

#include <atomic>
#include <mutex>

namespace venko {
namespace {

constexpr DosStamp kEarliest{0x0000, (0 << 9) | (1 << 5) | 1};
constexpr DosStamp kLatest{(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};

}  // namespace

namespace {

DosStamp StampOfFields(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1980) return kEarliest;
  if (year > 2107) return kLatest;
  DosStamp stamp;
  stamp.time = static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
  stamp.date = static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
  return stamp;
}

DosStamp StampOfLocalTime(std::time_t t) {
  struct tm local;
  if (!localtime_r(&t, &local)) return t < 0 ? kEarliest : kLatest;
  return StampOfFields(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                       local.tm_sec);
}

// The calendar fields of a count of seconds from 1970-01-01 00:00:00 (not negative) on the
// proleptic Gregorian calendar, days counted in eras of 400 years from 0000-03-01.
struct CivilTime {
  long long year;
  int month, day, hour, minute, second;
};
CivilTime CivilOfSeconds(std::uint64_t seconds) {
  const std::uint64_t days = seconds / 86400 + 719468;
  const std::uint32_t rest = static_cast<std::uint32_t>(seconds % 86400);
  const std::uint64_t era = days / 146097;
  const std::uint32_t dayOfEra = static_cast<std::uint32_t>(days - era * 146097);
  const std::uint32_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::uint32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::uint32_t shifted = (5 * dayOfYear + 2) / 153;  // months from March
  CivilTime c;
  c.day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
  c.month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
  c.year = static_cast<long long>(yearOfEra + era * 400) + (c.month <= 2 ? 1 : 0);
  c.hour = static_cast<int>(rest / 3600);
  c.minute = static_cast<int>(rest / 60 % 60);
  c.second = static_cast<int>(rest % 60);
  return c;
}

// Local time is the host time moved by the zone's offset, which changes only at a zone's
// transitions, a few times a year at most. The DOS range is cut into spans of three days; the
// first time a span is needed, the C library converts both its ends, and where both have the
// same offset and that offset alone gives them their fields, every time of the span is
// converted by that offset with no library call (the closest two changes of offset in the
// time zone database since 1980 are seven days apart, so no span hides a change and its
// undoing). A span that holds a transition, and every time of a zone with leap seconds, goes
// to the library each time. One table serves every thread (the threads that read details
// ahead convert most stamps, and a table each would ask the library, which converts under one
// lock, for the same spans again), for the zone SetLocalTimeZone last read; a thread that
// finds a span unknown works it out itself, and two that do so at once store the same offset.
// (The C library's own tzname, timezone and daylight cannot tell the zone: it rewrites them
// as it converts, and while another thread converts they are not even set.)
class LocalOffsets {
 public:
  DosStamp Convert(std::time_t t) {
    if (t < kFirst || t > kLast) return StampOfLocalTime(t);
    const std::size_t span = static_cast<std::size_t>((t - kFirst) >> kSpanShift);
    std::int16_t entry = spans_[span].load(std::memory_order_relaxed);
    if (entry == kUnknown) {
      entry = EntryOfSpan(kFirst + (static_cast<std::time_t>(span) << kSpanShift));
      spans_[span].store(entry, std::memory_order_relaxed);
    }
    if (entry == kMixed) return StampOfLocalTime(t);
    const CivilTime c = CivilOfSeconds(static_cast<std::uint64_t>(t + (entry - kBias) * 60));
    return StampOfFields(static_cast<int>(c.year), c.month, c.day, c.hour, c.minute, c.second);
  }

  // The zone read again: every span unknown.
  void Reset() {
    std::lock_guard<std::mutex> lock(resetting_);
    tzset();
    for (std::atomic<std::int16_t>& span : spans_) span.store(kUnknown, std::memory_order_relaxed);
  }

 private:
  static constexpr int kSpanShift = 18;  // 262,144 seconds
  // A day beyond the DOS range on either side, whatever the zone's offset.
  static constexpr std::time_t kFirst = 315532800 - 86400 * 2;  // 1979-12-30
  static constexpr std::time_t kLast = static_cast<std::time_t>(4354819200LL) + 86400 * 2;  // 2108-01-03
  static constexpr std::size_t kSpans = static_cast<std::size_t>(((kLast - kFirst) >> kSpanShift) + 1);
  // A span's entry, two bytes (the table is 30 KB): unknown (0, as the table starts), mixed,
  // or its offset in minutes plus kBias. An offset of seconds, or beyond a day and a half,
  // makes its span mixed.
  static constexpr std::int16_t kUnknown = 0;
  static constexpr std::int16_t kMixed = 1;
  static constexpr int kBias = 0x1000;
  static constexpr long kMaxOffsetMinutes = 36 * 60;

  // The entry of the span [start, start + span).
  static std::int16_t EntryOfSpan(std::time_t start) {
    long offset = 0;
    for (std::time_t t : {start, start + (std::time_t{1} << kSpanShift) - 1}) {
      struct tm local;
      if (!localtime_r(&t, &local)) return kMixed;
      if (t != start && local.tm_gmtoff != offset) return kMixed;
      offset = local.tm_gmtoff;
      if (offset % 60 != 0 || offset / 60 > kMaxOffsetMinutes || offset / 60 < -kMaxOffsetMinutes) return kMixed;
      const CivilTime c = CivilOfSeconds(static_cast<std::uint64_t>(t + offset));
      if (c.year != local.tm_year + 1900LL || c.month != local.tm_mon + 1 || c.day != local.tm_mday ||
          c.hour != local.tm_hour || c.minute != local.tm_min || c.second != local.tm_sec)
        return kMixed;
    }
    return static_cast<std::int16_t>(offset / 60 + kBias);
  }

  std::atomic<std::int16_t> spans_[kSpans] = {};
  std::mutex resetting_;
};

constinit LocalOffsets localOffsets;

}  // namespace

void SetLocalTimeZone() { localOffsets.Reset(); }

DosStamp ToDosStamp(std::time_t t) { return localOffsets.Convert(t); }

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
