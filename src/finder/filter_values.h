// The values of the date, time and size filters: the readers of one value (a number with
// k/m suffix, a time h:m:s, a date y/m/d with its placeholders and relative forms) and the
// range syntax «low[+|-[high]]» that sets the bounds and exact flags in SearchSettings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "finder/search_settings.h"

namespace venko {

// Packs a date the DOS way: (year - 1980) * 512 + month * 32 + day. The fields are first
// brought into what the packed form can hold (see DateFromFields in the source): a
// two-digit year counts as 19xx or 20xx, a date before 1980 becomes 1980/1/1, one after 2107
// becomes 2107/12/31, the month is kept within 1..12 and the day within 1..31.
std::uint16_t PackDate(int year, int month, int day);
inline constexpr std::uint16_t kEarliestDate = 0x21;  // 1980/1/1
inline constexpr std::uint16_t kLatestTime = 0xBF7D;   // 23:59:58

struct NumberValue {
  std::uint64_t value = 0;
  std::size_t next = 0;  // where reading stopped
};

struct TimeValue {
  bool ok = false;
  std::uint16_t value = 0;
  std::size_t next = 0;
};

struct DateValue {
  bool ok = false;
  std::uint16_t value = 0;
  std::size_t next = 0;
  bool relative = false;  // a "b" or "r" form: nothing after its number is read
};

// A decimal number up to the first letter, "+", "-" or the end, times 1000 after k or
// 1000000 after m; one letter is stepped over. Never fails; a value past 4294967295 is kept
// as given (a Linux file can be that large), one past 64 bits saturates at their largest.
NumberValue ParseNumber(std::string_view text);

// hour:minute:second, missing fields 0; fails on an empty text or one that begins with ":".
TimeValue ParseTime(std::string_view text);

// year/month/day with the forms t, yy, mm, d, bN and rN; `today` is the packed current
// date. The relative forms read and write settings.dateLow and settings.dateHigh.
DateValue ParseDate(std::string_view text, std::uint16_t today, SearchSettings& settings);

// The range syntax of one option's text. Each gives false when a value of the text is
// rejected; the bounds and exact flag are then left as they were before the call, and the
// caller does not turn the filter on for this option.
bool ApplyDateOption(std::string_view text, std::uint16_t today, SearchSettings& settings);
bool ApplyTimeOption(std::string_view text, SearchSettings& settings);
bool ApplySizeOption(std::string_view text, SearchSettings& settings);

}  // namespace venko
