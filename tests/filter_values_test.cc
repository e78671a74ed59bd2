#include "finder/filter_values.h"

#include <gtest/gtest.h>

#include <string>

namespace venko {
namespace {

// Hours start at bit 11, minutes at bit 5, and seconds are stored in two-second units, so 30 and
// 31 seconds pack alike. Time(10, 30, 0) is 20480 + 960 = 21440.
constexpr std::uint16_t Time(int h, int m, int s) { return static_cast<std::uint16_t>(h * 2048 + m * 32 + s / 2); }

TEST(PackDateTest, PacksAndKeepsFieldsInRange) {
  // The year is stored as an offset from 1980, so the earliest date is (0 << 9) | (1 << 5) | 1 =
  // 0x21. That value returns below as the result for dates before the range.
  EXPECT_EQ(PackDate(1980, 1, 1), 0x21);
  EXPECT_EQ(PackDate(1994, 3, 15), (14 << 9) | (3 << 5) | 15);
  EXPECT_EQ(PackDate(2107, 12, 31), (127 << 9) | (12 << 5) | 31);
  // A year outside 1980 to 2107 replaces the whole date with the nearest end, so December 31 does
  // not survive here. A bad month or day is instead clamped on its own, as the 1994 checks show.
  EXPECT_EQ(PackDate(1979, 12, 31), PackDate(1980, 1, 1));
  EXPECT_EQ(PackDate(2108, 1, 1), PackDate(2107, 12, 31));
  EXPECT_EQ(PackDate(1994, 13, 40), PackDate(1994, 12, 31));
  EXPECT_EQ(PackDate(1994, 0, 0), PackDate(1994, 1, 1));
}

TEST(ParseNumberTest, ReadsValueSuffixAndStopPosition) {
  struct Case {
    const char* text;
    std::uint64_t value;
    std::size_t next;
  };
  const Case cases[] = {
      {"100", 100, 3},
      {"100k+", 100000, 4},
      {"1M", 1000000, 2},
      {"2k-1k", 2000, 2},
      {"-1m", 0, 0},
      {"12x5", 12, 3},  // any letter is stepped over, only k and m multiply
      {"", 0, 0},
      // Values past 32 bits are kept as given; only past 64 bits does the value saturate.
      {"4294967295", 4294967295u, 10},
      {"4294967296", 4294967296u, 10},
      {"99999999999", 99999999999u, 11},
      {"5000m", 5000000000u, 5},
      {"99999999999999999", 99999999999999999u, 17},
      {"99999999999999999k", UINT64_MAX, 18},
      {"18446744073709551616", 18446744073709551u, 20},  // the 17 digits read
      // Only the first 17 characters are the number; the rest before the suffix is skipped.
      {"000000000000000012k+", 1000, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NumberValue v = ParseNumber(c.text);
    EXPECT_EQ(v.value, c.value);
    EXPECT_EQ(v.next, c.next);
  }
}

TEST(ParseTimeTest, ReadsFieldsAndFailsOnlyWithoutAFirstField) {
  struct Case {
    const char* text;
    bool ok;
    std::uint16_t value;
    std::size_t next;
  };
  // Missing fields count as zero, and a leading sign succeeds with value 0 and next 0, which gives
  // a range without a first time its low bound. Hour 40 overflows 16 bits: 81920 & 0xFFFF leaves
  // 16384.
  const Case cases[] = {
      {"10:30", true, Time(10, 30, 0), 5},
      {"10:00:30", true, Time(10, 0, 30), 8},
      {"10:00:31", true, Time(10, 0, 30), 8},
      {"9", true, Time(9, 0, 0), 1},
      {"9:00-12:00", true, Time(9, 0, 0), 4},
      {"-9:00", true, 0, 0},
      {"1:2:3:4", true, Time(1, 2, 3), 7},
      {"25:00", true, 25 * 2048, 5},  // not range-checked
      {"40", true, (40 * 2048) & 0xFFFF, 2},
      {"", false, 0, 0},
      {":30", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TimeValue v = ParseTime(c.text);
    EXPECT_EQ(v.ok, c.ok);
    // For rejected text only the ok flag is checked; value and next are left unspecified by this
    // test.
    if (!c.ok) continue;
    EXPECT_EQ(v.value, c.value);
    EXPECT_EQ(v.next, c.next);
  }
}

// A fixed reference date keeps the placeholder and relative results independent of the clock.
const std::uint16_t kToday = PackDate(1994, 3, 15);

TEST(ParseDateTest, FieldsPlaceholdersAndEnds) {
  struct Case {
    const char* text;
    bool ok;
    std::uint16_t value;
    std::size_t next;
  };
  // The d placeholder takes both month and day from today but keeps a year already typed, so
  // 1993/d is March 15, 1993. An empty or missing month or day becomes 1. Two-digit years go to
  // either century: 94 is 1994 and 05 is 2005.
  const Case cases[] = {
      {"1994", true, PackDate(1994, 1, 1), 4},
      {"1994/4/1", true, PackDate(1994, 4, 1), 8},
      {"1994/4/1-1995", true, PackDate(1994, 4, 1), 8},
      {"yy/mm/1", true, PackDate(1994, 3, 1), 7},
      {"YY/MM/1", true, PackDate(1994, 3, 1), 7},
      {"y/m/1", true, PackDate(1994, 3, 1), 5},
      {"yy/5", true, PackDate(1994, 5, 1), 4},
      {"y+", true, PackDate(1994, 1, 1), 1},  // a sign after the placeholder is the range's
      {"t", true, kToday, 1},
      {"t+", true, kToday, 1},
      {"d", true, kToday, 1},
      {"1993/d", true, PackDate(1993, 3, 15), 6},
      {"1993/4d", true, PackDate(1993, 3, 15), 7},  // the field being typed is dropped
      {"+", true, 0x21, 0},
      {"-1994/4/1", true, 0x21, 0},
      {"1994//5", true, PackDate(1994, 1, 5), 7},
      {"1994/4/1/7", true, PackDate(1994, 4, 1), 10},  // no fourth field
      // Out-of-range fields and short years.
      {"94/4/1", true, PackDate(1994, 4, 1), 6},
      {"05/1/2", true, PackDate(2005, 1, 2), 6},
      {"1994/13/40", true, PackDate(1994, 12, 31), 10},
      {"1970/6/1", true, PackDate(1980, 1, 1), 8},
      {"999999999/1/1", true, PackDate(2107, 12, 31), 13},
      // Rejected texts.
      {"", false, 0, 0},
      {"/4/1", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SearchSettings s;
    DateValue v = ParseDate(c.text, kToday, s);
    EXPECT_EQ(v.ok, c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(v.value, c.value);
    EXPECT_EQ(v.next, c.next);
    EXPECT_FALSE(v.relative);
  }
}

TEST(ParseDateTest, RelativeDatesCountBack) {
  struct Case {
    const char* text;
    std::uint16_t today;
    std::uint16_t value;
  };
  // Whole years and 30-day months are taken off before the remaining days. For b45 from January
  // 10, one month back gives December 10, and 15 more days give -5; adding November's 30 days
  // yields November 25. February counts 28 days throughout.
  const Case cases[] = {
      {"b31", PackDate(1994, 3, 15), PackDate(1994, 2, 14)},  // a month and a day back
      {"b20", PackDate(1994, 3, 5), PackDate(1994, 2, 13)},   // February has 28 days
      {"b7", PackDate(1994, 1, 3), PackDate(1993, 12, 27)},
      {"b45", PackDate(1994, 1, 10), PackDate(1993, 11, 25)},
      {"b365", PackDate(1994, 3, 15), PackDate(1993, 3, 15)},
      {"b0", PackDate(1994, 3, 15), PackDate(1994, 3, 15)},
      // One borrow would leave day 0 of February; the borrow is repeated.
      {"b29", PackDate(1994, 3, 1), PackDate(1994, 1, 31)},
      // More than 32767 days count as 32767, which lies before 1980.
      {"b99999", PackDate(1994, 3, 15), 0x21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SearchSettings s;
    DateValue v = ParseDate(c.text, c.today, s);
    ASSERT_TRUE(v.ok);
    EXPECT_TRUE(v.relative);
    EXPECT_EQ(v.value, c.value);
    // A relative date is also written to both bounds by ParseDate itself, so the settings argument
    // is an output here and not just an input.
    EXPECT_EQ(s.dateLow, c.value);
    EXPECT_EQ(s.dateHigh, c.value);
  }
}

struct DateCase {
  const char* text;
  std::uint16_t low, high;
  bool exact;
};

// ASSERT_TRUE leaves only this helper when a row is rejected, skipping the remaining rows, while
// the calling test carries on. The trace names the failing text.
void ExpectDateOptions(const DateCase* cases, std::size_t count, std::uint16_t today) {
  for (std::size_t i = 0; i < count; ++i) {
    const DateCase& c = cases[i];
    SCOPED_TRACE(c.text);
    SearchSettings s;
    ASSERT_TRUE(ApplyDateOption(c.text, today, s));
    EXPECT_EQ(s.dateLow, c.low);
    EXPECT_EQ(s.dateHigh, c.high);
    EXPECT_EQ(s.Has(kDateExact), c.exact);
  }
}

TEST(ApplyDateOptionTest, RangesOpenEndsAndExactDates) {
  const std::uint16_t today = PackDate(1996, 7, 20);
  // A single date is stored in low with high left at 0, and the exact flag marks it. Two equal
  // ends also set that flag, but keep both bounds. Reversed ends are swapped. Only a range has its
  // high end lowered to today, so the lone 2001 stays in the future.
  const DateCase cases[] = {
      {"1994", PackDate(1994, 1, 1), 0, true},
      {"1994/4/1+", PackDate(1994, 4, 1), today, false},
      {"1994/4/1-", 0, PackDate(1994, 4, 1), false},
      {"+", 0x21, today, false},
      {"t", today, 0, true},
      {"1994/5/1-1994/4/1", PackDate(1994, 4, 1), PackDate(1994, 5, 1), false},
      {"1994/4/1+1994/4/1", PackDate(1994, 4, 1), PackDate(1994, 4, 1), true},
      {"1994/4/1-2001/1/1", PackDate(1994, 4, 1), today, false},  // high lowered to today
      {"-1994/4/1", 0x21, PackDate(1994, 4, 1), false},
      {"tx", 0, today, false},  // another character keeps the high bound (0), then the swap
      {"2001", PackDate(2001, 1, 1), 0, true},
  };
  ExpectDateOptions(cases, std::size(cases), today);
}

TEST(ApplyDateOptionTest, RelativeForms) {
  const DateCase cases[] = {
      {"b7", PackDate(1994, 3, 8), PackDate(1994, 3, 8), true},  // exactly a week ago
      {"r7", 0, PackDate(1994, 3, 8), false},                    // everything up to a week ago
      {"b31", PackDate(1994, 2, 14), PackDate(1994, 2, 14), true},
      {"r7+1990", 0, PackDate(1994, 3, 8), false},               // nothing after the number is read
  };
  ExpectDateOptions(cases, std::size(cases), kToday);
}

// A D option given later on the line has been applied before; its low bound is the
// reference date of a relative form.
TEST(ApplyDateOptionTest, RelativeFormCountsBackFromAnEarlierLowBound) {
  SearchSettings s;
  ASSERT_TRUE(ApplyDateOption("1994/1/10", kToday, s));
  ASSERT_TRUE(ApplyDateOption("r7", kToday, s));
  EXPECT_EQ(s.dateLow, 0);  // the exact option left dateHigh 0: the swap gives "up to"
  EXPECT_EQ(s.dateHigh, PackDate(1994, 1, 3));
  // A relative second value counts back from the first value of the same option.
  SearchSettings t;
  // The second value starts from March 1: 1 - 7 + 28 gives February 22. It overwrites both bounds,
  // so the first date does not survive as the low end.
  ASSERT_TRUE(ApplyDateOption("1994/3/1-b7", kToday, t));
  EXPECT_EQ(t.dateLow, PackDate(1994, 2, 22));
  EXPECT_EQ(t.dateHigh, PackDate(1994, 2, 22));
  EXPECT_TRUE(t.Has(kDateExact));
  // A relative date later than today becomes today.
  SearchSettings u;
  // Three days before January 1, 1995 is still later than kToday, so the result is lowered to
  // kToday.
  u.dateLow = PackDate(1995, 1, 1);
  ASSERT_TRUE(ApplyDateOption("b3", kToday, u));
  EXPECT_EQ(u.dateLow, kToday);
  EXPECT_EQ(u.dateHigh, kToday);
}

TEST(ApplyDateOptionTest, RejectedTextLeavesTheBoundsAlone) {
  // In the last text the first date is valid and only the second fails, so this row shows that a
  // half-read range stores nothing.
  for (const char* text : {"", "/1", "1994/4/1-/5"}) {
    SCOPED_TRACE(text);
    SearchSettings s;
    s.dateLow = PackDate(1990, 1, 1);
    s.dateHigh = PackDate(1991, 1, 1);
    EXPECT_FALSE(ApplyDateOption(text, kToday, s));
    EXPECT_EQ(s.dateLow, PackDate(1990, 1, 1));
    EXPECT_EQ(s.dateHigh, PackDate(1991, 1, 1));
    EXPECT_FALSE(s.Has(kDateExact));
  }
}

TEST(ApplyTimeOptionTest, Ranges) {
  struct Case {
    const char* text;
    std::uint16_t low, high;
    bool exact;
  };
  // An open upper end becomes 0xBF7D, which equals Time(23, 59, 59). With 9-9 the equal ends set
  // the exact flag and high stays filled, whereas a single time leaves it 0.
  const Case cases[] = {
      {"10:30", Time(10, 30, 0), 0, true},
      {"10:00:30", Time(10, 0, 30), 0, true},
      {"-9:00", 0, Time(9, 0, 0), false},
      {"9:00-12:00", Time(9, 0, 0), Time(12, 0, 0), false},
      {"12:00-9:00", Time(9, 0, 0), Time(12, 0, 0), false},
      {"9+", Time(9, 0, 0), 0xBF7D, false},
      {"9-", 0, Time(9, 0, 0), false},
      {"9-9", Time(9, 0, 0), Time(9, 0, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SearchSettings s;
    ASSERT_TRUE(ApplyTimeOption(c.text, s));
    EXPECT_EQ(s.timeLow, c.low);
    EXPECT_EQ(s.timeHigh, c.high);
    EXPECT_EQ(s.HasAction(kTimeExact), c.exact);
  }
  for (const char* rejected : {"", ":30", "10:00-:30"}) {
    SCOPED_TRACE(rejected);
    SearchSettings s;
    // A nonzero starting value makes an unwanted reset of the high bound to 0 visible.
    s.timeHigh = 77;
    EXPECT_FALSE(ApplyTimeOption(rejected, s));
    EXPECT_EQ(s.timeLow, 0);
    EXPECT_EQ(s.timeHigh, 77);
    EXPECT_FALSE(s.HasAction(kTimeExact));
  }
}

TEST(ApplySizeOptionTest, Ranges) {
  struct Case {
    const char* text;
    std::uint64_t low, high;
    bool exact;
  };
  const Case cases[] = {
      {"100", 100, 0, true},
      {"100+", 100, kSizeOpenEnd, false},
      {"100k+", 100000, kSizeOpenEnd, false},
      {"2k-1k", 1000, 2000, false},
      {"-1m", 0, 1000000, false},
      {"1m-", 0, 1000000, false},
      {"5k+5000", 5000, 5000, true},
      {"", 0, 0, true},  // the number reader never fails: "-S" is size 0
      // Past 32 bits: the bound is the value given, the open end has no bound, and a low
      // bound above every 32-bit value with "+" is a range, not the value alone.
      {"5000m+", 5000000000u, kSizeOpenEnd, false},
      {"4000m+", 4000000000u, kSizeOpenEnd, false},
      {"5000m", 5000000000u, 0, true},
      {"5000m-", 0, 5000000000u, false},
      {"4294967295+", 4294967295u, kSizeOpenEnd, false},
      {"5000m-4294967295", 4294967295u, 5000000000u, false},
      {"5000m+5000000000", 5000000000u, 5000000000u, true},
      // The largest DOS size typed as the high bound is still no upper bound, as it was.
      {"100-4294967295", 100, kSizeOpenEnd, false},
      {"4294967295-", 0, kSizeOpenEnd, false},
      {"4294967295-4294967295", 4294967295u, 4294967295u, true},
      {"4294967296-", 0, 4294967296u, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SearchSettings s;
    ASSERT_TRUE(ApplySizeOption(c.text, s));
    EXPECT_EQ(s.sizeLow, c.low);
    EXPECT_EQ(s.sizeHigh, c.high);
    EXPECT_EQ(s.Has(kSizeExact), c.exact);
  }
}

}  // namespace
}  // namespace venko
