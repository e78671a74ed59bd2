// The found-file line, the filters and the one-directory search.
#include "finder/walk.h"

#include <cstdio>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "finder/installed_block.h"
#include "finder/run.h"
#include "script/script_machine.h"
#include "support/temp_tree.h"

namespace venko {
namespace {

// Packs the year since 1980 above bit 9, the month above bit 5 and the day below it, with hours
// from bit 11 and minutes from bit 5. 1994-03-05 gives 14<<9 | 3<<5 | 5 = 0x1C65, and 14:07 gives
// 0x70E0. Nothing is masked, so years must stay within 1980 to 2107 and a month above 15 would
// spill into the year.
FindRecord Record(std::uint8_t attribute, int year, int month, int day, int hour, int minute, std::uint32_t size) {
  FindRecord r{};
  r.attribute = attribute;
  r.date = static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
  r.time = static_cast<std::uint16_t>((hour << 11) | (minute << 5));
  r.size = size;
  return r;
}

TEST(FoundLine, Formats) {
  struct Case {
    std::string path;
    FindRecord record;
    std::string tail;  // what follows the path padded to 53 columns
  } cases[] = {
      {"A:\\DOS\\X.COM", Record(kAttrArchive | kAttrReadOnly, 1994, 3, 5, 14, 7, 1234), "94/ 3/ 5 14:07    1234 AR--"},
      {"A:\\X", Record(kAttrArchive | kAttrReadOnly | kAttrHidden | kAttrSystem, 2107, 12, 31, 23, 59, 0),
       "07/12/31 23:59       0 ARHS"},
      {"A:\\X", Record(kAttrSystem, 1980, 1, 1, 0, 0, 12345678), "80/ 1/ 1 00:0012345678 ---S"},
      // Wider than its 8 columns, the size keeps one blank after the time.
      {"A:\\X", Record(kAttrSystem, 1980, 1, 1, 0, 0, 123456789), "80/ 1/ 1 00:00 123456789 ---S"},
      {"A:\\X", Record(kAttrArchive, 2026, 1, 2, 22, 11, 4294967295u), "26/ 1/ 2 22:11 4294967295 A---"},
      {"A:\\" + std::string(50, 'P'), Record(kAttrArchive, 2000, 10, 9, 9, 5, 7), "00/10/ 9 09:05       7 A---"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    BoundedText<256> line;
    FormatFoundLine(c.path.c_str(), c.record, line);
    std::string padded = c.path + std::string(53 - c.path.size(), ' ');
    EXPECT_EQ(line.view(), padded + c.tail);
  }
  // A longer path is printed whole and pushes the rest along.
  std::string longPath = "A:\\" + std::string(60, 'L');
  BoundedText<256> line;
  FormatFoundLine(longPath.c_str(), Record(kAttrArchive, 1994, 3, 5, 14, 7, 1), line);
  EXPECT_EQ(line.view(), longPath + "94/ 3/ 5 14:07       1 A---");
}

// The line put together by hand is the line of the format, for every field value a packed
// stamp can hold, paths of every length a walk can give, and sizes of any width (a size wider
// than 8 digits after a blank of its own).
TEST(FoundLine, IsTheFormatsLineForEveryStampPathAndSize) {
  const std::uint64_t sizes[] = {0, 9, 99999999, 100000000, 4294967295u, 5368709120u, 18446744073709551615u};
  int checked = 0;
  for (unsigned date = 0; date < 0x10000; date += 7) {
    const unsigned time = (date * 40503u) & 0xFFFF;
    const std::string path = "A:\\" + std::string(date % 125, 'N');
    const std::uint64_t size = sizes[date % std::size(sizes)];
    FindRecord r{};
    r.attribute = static_cast<std::uint8_t>(date & 0x27);
    r.date = static_cast<std::uint16_t>(date);
    r.time = static_cast<std::uint16_t>(time);
    char year[8];
    std::snprintf(year, sizeof year, "%d", (r.date >> 9) + 1980);
    char expected[300];
    const char* sizeBlank = size > 99999999 ? " " : "";
    std::snprintf(expected, sizeof expected, "%-53s%s/%2d/%2d %02d:%02d%s%8llu %c%c%c%c", path.c_str(), year + 2,
                  (r.date >> 5) & 0x0F, r.date & 0x1F, r.time >> 11, (r.time >> 5) & 0x3F, sizeBlank,
                  static_cast<unsigned long long>(size), (r.attribute & kAttrArchive) ? 'A' : '-',
                  (r.attribute & kAttrReadOnly) ? 'R' : '-', (r.attribute & kAttrHidden) ? 'H' : '-',
                  (r.attribute & kAttrSystem) ? 'S' : '-');
    FoundLine line;
    FormatFoundLine(path.c_str(), r, size, line);
    ASSERT_EQ(line.view(), expected) << "date " << date;
    ++checked;
  }
  EXPECT_GT(checked, 9000);
}

TEST(Filters, BoundsAreInclusiveAndExactValuesCompareWithTheLowBound) {
  SearchSettings s;
  FindRecord r = Record(kAttrArchive, 1994, 3, 5, 14, 7, 1000);
  EXPECT_TRUE(PassesFilters(s, r));
  s.searchFlags = kSizeFilter;
  s.sizeLow = 1000;
  s.sizeHigh = 1000;
  EXPECT_TRUE(PassesFilters(s, r));
  s.sizeLow = 1001;
  s.sizeHigh = kSizeOpenEnd;
  EXPECT_FALSE(PassesFilters(s, r));
  // Sizes and bounds past 32 bits compare as they are.
  s.sizeLow = 5000000000u;
  EXPECT_TRUE(PassesFilters(s, r, 5000000000u));
  EXPECT_FALSE(PassesFilters(s, r, 4999999999u));
  s.sizeLow = 0;
  s.sizeHigh = 4294967296u;
  EXPECT_TRUE(PassesFilters(s, r, 4294967296u));
  EXPECT_FALSE(PassesFilters(s, r, 4294967297u));
  s.searchFlags = kSizeFilter | kSizeExact;
  s.sizeLow = 1000;
  s.sizeHigh = 0;
  EXPECT_TRUE(PassesFilters(s, r));
  s.searchFlags = kDateFilter | kDateExact;
  s.dateLow = r.date + 1;
  EXPECT_FALSE(PassesFilters(s, r));
  s.searchFlags = kDateFilter;
  s.dateLow = r.date;
  s.dateHigh = r.date;
  EXPECT_TRUE(PassesFilters(s, r));
  s.searchFlags = kTimeFilter;
  s.actionFlags = kTimeExact;
  s.timeLow = r.time;
  EXPECT_TRUE(PassesFilters(s, r));
  s.timeLow = r.time + 1;
  EXPECT_FALSE(PassesFilters(s, r));
  s.actionFlags = {};
  s.timeLow = 0;
  s.timeHigh = r.time - 1;
  EXPECT_FALSE(PassesFilters(s, r));
}

// B.H fails the pattern, while C.C fits it but lies one level down, so only A.C may be printed and
// counted.
TEST(SearchDirectory, ReportsOneDirectoryWithoutDescending) {
  testing::TempTree tree;
  tree.File("SUB/A.C");
  tree.File("SUB/B.H");
  tree.File("SUB/DEEP/C.C");
  ScriptMachine machine({{0, DriveKind::kSasi, tree.Root()}}, tree.Root(), {});
  venko::Run run(machine, InstalledBlock());
  run.settings.walkPatterns[0].Assign("*.C");
  run.settings.walkPatternCount = 1;
  run.settings.searchFlags = kNamesOnly;
  SearchDirectory(run, "A:\\SUB\\");
  EXPECT_EQ(machine.Lines(), std::vector<std::string>{"A:\\SUB\\A.C"});
  EXPECT_EQ(run.totals.filesInUnit, 1);
}

}  // namespace
}  // namespace venko
