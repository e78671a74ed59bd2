#include "finder/filter_values.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace venko {
namespace {

// The readers see the text up to its first NUL at most.
std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

char At(std::string_view text, std::size_t i) { return i < text.size() ? text[i] : '\0'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSign(char c) { return c == '+' || c == '-'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Accumulates a decimal digit without ever overflowing: the value stops at `cap`.
template <typename T>
T AddDigit(T value, char digit, T cap) {
  const T d = static_cast<T>(digit - '0');
  return value > (cap - d) / 10 ? cap : static_cast<T>(value * 10 + d);
}

constexpr std::size_t kNumberChars = 17;
constexpr std::uint64_t kNumberCap = UINT64_MAX;
// The largest size a DOS file can have: typed as a high bound it stays the open end it was.
constexpr std::uint64_t kLargestDosSize = 0xFFFFFFFFu;
constexpr unsigned kTimeFieldCap = 0xFFFF;
constexpr int kDateFieldCap = 99999;
// Longer relative dates reach back past 1980 anyway; capping keeps the arithmetic small.
constexpr int kMaxDaysBack = 32767;

int YearOf(std::uint16_t date) { return (date >> 9) + 1980; }
int MonthOf(std::uint16_t date) { return (date >> 5) & 0x0F; }
int DayOf(std::uint16_t date) { return date & 0x1F; }

// February is always taken as 28 days long. A month outside 1..12 (never produced by
// PackDate, but possible in a bound set from elsewhere) counts as 31 days.
int MonthLength(int month) {
  static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (month >= 1 && month <= 12) ? kLengths[month - 1] : 31;
}

// n days back from a date: n / 365 years, then (n mod 365) / 30 months, then
// (n mod 365) mod 30 days, borrowing months as needed. The borrow of a month is repeated
// while the day is still below 1 (one borrow can leave day 0, as 29 days back from 1 March);
// wherever one borrow is enough this gives the same date.
std::uint16_t DaysBack(std::uint16_t from, int n) {
  int year = YearOf(from);
  int month = MonthOf(from);
  int day = DayOf(from);
  year -= n / 365;
  month -= (n % 365) / 30;
  if (month < 1) {
    month += 12;
    --year;
  }
  day -= (n % 365) % 30;
  while (day < 1) {
    --month;
    if (month < 1) {
      month += 12;
      --year;
    }
    day += MonthLength(month);
  }
  return PackDate(year, month, day);
}

// A year typed with one or two digits («94») means 1980-2079.
int FullYear(int typed) {
  if (typed >= 100) return typed;
  return typed >= 80 ? 1900 + typed : 2000 + typed;
}

// The range syntax shared by the three options: «low», «low+», «low-», «low+high»,
// «low-high», anything else after low keeps the high bound. `read` gives the value read
// from a text and where it stopped, or nothing when the text is rejected.
struct Bounds {
  std::uint64_t low;
  std::uint64_t high;
  bool exact;
};

template <typename Reader>
std::optional<Bounds> ReadRange(std::string_view text, Bounds bounds, std::uint64_t openHigh, Reader read) {
  auto first = read(text);
  if (!first) return std::nullopt;
  bounds.low = first->first;
  const std::size_t pos = first->second;
  const char c = At(text, pos);
  if (c == '\0') {
    bounds.exact = true;
    return bounds;
  }
  if (IsSign(c)) {
    if (pos + 1 >= text.size()) {
      bounds.high = c == '+' ? openHigh : 0;
    } else {
      auto second = read(text.substr(pos + 1));
      if (!second) return std::nullopt;
      bounds.high = second->first;
    }
  }
  if (bounds.low > bounds.high) std::swap(bounds.low, bounds.high);
  return bounds;
}

}  // namespace

std::uint16_t PackDate(int year, int month, int day) {
  if (year < 1980) return kEarliestDate;
  if (year > 2107) return PackDate(2107, 12, 31);
  month = std::clamp(month, 1, 12);
  day = std::clamp(day, 1, 31);
  return static_cast<std::uint16_t>((year - 1980) * 512 + month * 32 + day);
}

NumberValue ParseNumber(std::string_view text) {
  text = UpToNul(text);
  std::uint64_t value = 0;
  bool inDigits = true;
  std::size_t i = 0;
  // Only the first 17 characters are read as the number; the rest up to the letter or
  // sign is stepped over, so that a suffix and a range after it still count.
  for (; i < text.size() && !IsLetter(text[i]) && !IsSign(text[i]); ++i) {
    if (i < kNumberChars && inDigits && IsDigit(text[i])) {
      value = AddDigit<std::uint64_t>(value, text[i], kNumberCap);
    } else {
      inDigits = false;
    }
  }
  if (i < text.size() && IsLetter(text[i])) {
    const char letter = Lower(text[i]);
    const std::uint64_t factor = letter == 'k' ? 1000 : letter == 'm' ? 1000000 : 1;
    value = value > kNumberCap / factor ? kNumberCap : value * factor;
    ++i;
  }
  return {value, i};
}

TimeValue ParseTime(std::string_view text) {
  text = UpToNul(text);
  if (text.empty() || text[0] == ':') return {};
  unsigned fields[3] = {0, 0, 0};
  int field = 0;
  bool inDigits = true;
  std::size_t i = 0;
  // The third field runs to the sign or the end: a further ":" is just a character in it.
  for (; i < text.size() && !IsSign(text[i]); ++i) {
    if (text[i] == ':' && field < 2) {
      ++field;
      inDigits = true;
    } else if (inDigits && IsDigit(text[i])) {
      fields[field] = AddDigit<unsigned>(fields[field], text[i], kTimeFieldCap);
    } else {
      inDigits = false;
    }
  }
  // The fields are not range-checked; the sum is taken in 16 bits like the packed form.
  const unsigned packed = fields[0] * 2048u + fields[1] * 32u + fields[2] / 2u;
  return {true, static_cast<std::uint16_t>(packed & 0xFFFFu), i};
}

namespace {

// The state of a date being read: three fields, each either given or not.
class DateReader {
 public:
  DateReader(std::string_view text, std::uint16_t today, SearchSettings& settings)
      : text_(UpToNul(text)), today_(today), settings_(settings),
        todayFields_{YearOf(today), MonthOf(today), DayOf(today)} {}

  DateValue Read() {
    std::size_t i = 0;
    for (;;) {
      const char c = Lower(At(text_, i));
      if (c == '\0' || IsSign(c)) return End(i, c);
      if (c == 't') return {true, today_, i + 1, false};
      if (c == 'd') return Dropped(i + 1);
      if (c == 'b' || c == 'r') return Relative(c, i + 1);
      if (c == 'y' || c == 'm') {
        i = Placeholder(i);
        continue;
      }
      if (c == '/') {
        if (i == 0) return {};  // a separator with nothing before it
        // The "/" right after a placeholder is the separator it already stood for.
        if (!afterPlaceholder_) EndField();
        afterPlaceholder_ = false;
        ++i;
        continue;
      }
      AddToField(c);
      afterPlaceholder_ = false;
      ++i;
    }
  }

 private:
  void AddToField(char c) {
    if (field_ >= 3) return;  // text after the day field is not read
    if (inDigits_ && IsDigit(c)) {
      number_ = AddDigit(number_, c, kDateFieldCap);
    } else {
      inDigits_ = false;
    }
    typed_ = true;
  }

  void EndField() {
    if (field_ < 3 && typed_) Give(field_, number_);
    ++field_;
    typed_ = false;
    number_ = 0;
    inDigits_ = true;
  }

  void Give(int field, int value) {
    values_[field] = value;
    given_[field] = true;
  }

  // "y" or "m" and the character after it («yy», "mm") stand for the current field, which
  // keeps today's value. A sign after the letter is not taken: it belongs to the range.
  std::size_t Placeholder(std::size_t i) {
    if (field_ < 3) Give(field_, todayFields_[field_]);
    ++field_;
    typed_ = false;
    number_ = 0;
    inDigits_ = true;
    ++i;
    if (i < text_.size() && !IsSign(text_[i])) ++i;
    afterPlaceholder_ = true;
    return i;
  }

  std::uint16_t Pack(const int* missing) const {
    int f[3];
    for (int k = 0; k < 3; ++k) f[k] = given_[k] ? values_[k] : missing[k];
    int year = given_[0] ? FullYear(f[0]) : f[0];
    return PackDate(year, f[1], f[2]);
  }

  DateValue End(std::size_t i, char c) {
    EndField();
    if (!given_[0] && !given_[1] && !given_[2]) {
      if (c == '\0') return {};  // nothing at all before the end of the text
      return {true, kEarliestDate, i, false};
    }
    int ones[3] = {1, 1, 1};
    return {true, Pack(ones), i, false};
  }

  // "d": the field being typed is dropped and every field not given keeps today's value.
  DateValue Dropped(std::size_t next) {
    return {true, Pack(todayFields_), next, false};
  }

  DateValue Relative(char letter, std::size_t i) {
    int n = 0;
    for (; i < text_.size() && IsDigit(text_[i]); ++i) n = AddDigit(n, text_[i], kMaxDaysBack);
    if (settings_.dateLow == 0) settings_.dateLow = today_;
    std::uint16_t result = DaysBack(settings_.dateLow, n);
    if (letter == 'b') {
      settings_.dateHigh = today_;
      if (result > today_) {
        result = today_;
        settings_.dateLow = today_;
      } else {
        settings_.dateLow = result;
        settings_.dateHigh = result;
      }
    }
    return {true, result, i, true};
  }

  std::string_view text_;
  std::uint16_t today_;
  SearchSettings& settings_;
  int todayFields_[3];
  int values_[3] = {0, 0, 0};
  bool given_[3] = {false, false, false};
  int field_ = 0;
  bool typed_ = false;
  int number_ = 0;
  bool inDigits_ = true;
  bool afterPlaceholder_ = false;
};

}  // namespace

DateValue ParseDate(std::string_view text, std::uint16_t today, SearchSettings& settings) {
  return DateReader(text, today, settings).Read();
}

bool ApplyDateOption(std::string_view text, std::uint16_t today, SearchSettings& settings) {
  text = UpToNul(text);
  const std::uint16_t savedLow = settings.dateLow;
  const std::uint16_t savedHigh = settings.dateHigh;
  auto reject = [&] {
    settings.dateLow = savedLow;
    settings.dateHigh = savedHigh;
    return false;
  };
  // dateLow takes the first value before the second is read: a relative second value
  // counts back from it.
  const DateValue first = ParseDate(text, today, settings);
  if (!first.ok) return reject();
  settings.dateLow = first.value;
  // A relative date ends the text (nothing after its number is read): the high bound keeps
  // what the relative form left there, as after any other character.
  if (!first.relative) {
    const std::size_t pos = first.next;
    const char c = At(text, pos);
    if (c == '\0') {
      settings.searchFlags |= kDateExact;
      return true;
    }
    if (IsSign(c)) {
      if (pos + 1 >= text.size()) {
        settings.dateHigh = c == '+' ? today : 0;
      } else {
        const DateValue second = ParseDate(text.substr(pos + 1), today, settings);
        if (!second.ok) return reject();
        settings.dateHigh = second.value;
      }
    }
  }
  if (settings.dateLow > settings.dateHigh) std::swap(settings.dateLow, settings.dateHigh);
  if (settings.dateHigh > today) settings.dateHigh = today;
  if (settings.dateLow == settings.dateHigh) settings.searchFlags |= kDateExact;
  return true;
}

bool ApplyTimeOption(std::string_view text, SearchSettings& settings) {
  auto read = [](std::string_view part) -> std::optional<std::pair<std::uint64_t, std::size_t>> {
    TimeValue v = ParseTime(part);
    if (!v.ok) return std::nullopt;
    return std::pair<std::uint64_t, std::size_t>{v.value, v.next};
  };
  auto bounds = ReadRange(UpToNul(text), Bounds{settings.timeLow, settings.timeHigh, false}, kLatestTime, read);
  if (!bounds) return false;
  settings.timeLow = static_cast<std::uint16_t>(bounds->low);
  settings.timeHigh = static_cast<std::uint16_t>(bounds->high);
  if (bounds->exact || settings.timeLow == settings.timeHigh) settings.actionFlags |= kTimeExact;
  return true;
}

bool ApplySizeOption(std::string_view text, SearchSettings& settings) {
  auto read = [](std::string_view part) -> std::optional<std::pair<std::uint64_t, std::size_t>> {
    NumberValue v = ParseNumber(part);
    return std::pair<std::uint64_t, std::size_t>{v.value, v.next};
  };
  auto bounds = ReadRange(UpToNul(text), Bounds{settings.sizeLow, settings.sizeHigh, false}, kSizeOpenEnd, read);
  if (!bounds) return false;
  settings.sizeLow = bounds->low;
  settings.sizeHigh = bounds->high;
  if (bounds->exact || settings.sizeLow == settings.sizeHigh) {
    settings.searchFlags |= kSizeExact;
  } else if (settings.sizeHigh == kLargestDosSize) {
    // «S100-4294967295» meant every size from 100 up, and its echo still shows no upper bound.
    settings.sizeHigh = kSizeOpenEnd;
  }
  return true;
}

}  // namespace venko
