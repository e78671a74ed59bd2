// The three flag words of the settings are distinct types: a flag can be tested and set only
// in its own word.
#include <gtest/gtest.h>

#include "finder/search_settings.h"

namespace venko {
namespace {

// A requires-expression yields false instead of a build error when the call does not compile,
// which lets the assertions below check that a wrong flag type is refused.
template <typename Flag>
concept SearchTestable = requires(SearchSettings s, Flag f) { s.Has(f); };
template <typename Flag>
concept RunTestable = requires(SearchSettings s, Flag f) { s.HasRun(f); };
template <typename Flag>
concept ActionTestable = requires(SearchSettings s, Flag f) { s.HasAction(f); };
template <typename Flag>
concept SettableInSearchWord = requires(SearchSettings s, Flag f) { s.searchFlags |= f; };

// These checks run at compile time: an implicit conversion between the flag types would stop this
// file from building.
static_assert(SearchTestable<SearchFlags> && !SearchTestable<ActionFlags> && !SearchTestable<RunFlags>);
static_assert(RunTestable<RunFlags> && !RunTestable<SearchFlags> && !RunTestable<ActionFlags>);
static_assert(ActionTestable<ActionFlags> && !ActionTestable<SearchFlags> && !ActionTestable<RunFlags>);
static_assert(SettableInSearchWord<SearchFlags> && !SettableInSearchWord<ActionFlags>);
static_assert(!SearchTestable<std::uint16_t> && !SettableInSearchWord<int>, "no plain numbers either");

TEST(SearchSettings, FlagsOfOneWordCombineAndClear) {
  SearchSettings s;
  s.searchFlags |= kDateFilter | kDateExact;
  s.actionFlags |= kTimeExact;
  EXPECT_TRUE(s.Has(kDateExact));
  EXPECT_TRUE(s.HasAction(kTimeExact));
  EXPECT_FALSE(s.Has(kTimeFilter));
  // Clearing with the complement must leave the other flag in the word: with kDateExact gone,
  // kDateFilter alone remains, 0x0010.
  s.searchFlags &= ~kDateExact;
  EXPECT_EQ(s.searchFlags, kDateFilter);
  EXPECT_EQ(s.searchFlags.bits(), 0x0010);
  // The OR keeps both bits, 0x4000 and 0x0002, in one word.
  EXPECT_EQ((kContinuousExec | kExecMemory).bits(), 0x00004002u);
}

}  // namespace
}  // namespace venko
