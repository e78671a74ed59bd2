/*
 * Checks that a text of capacity N holds at most N - 1 characters plus the terminating zero,
 * whichever way it is written.
 */
#include "common/bounded_text.h"

#include <gtest/gtest.h>

namespace venko {
namespace {

TEST(BoundedText, EveryWriteStopsAtTheCapacity) {
  BoundedText<8> text("abc");
  EXPECT_STREQ(text.c_str(), "abc");
  text.Append("defghij");
  EXPECT_STREQ(text.c_str(), "abcdefg");
  EXPECT_EQ(text.size(), 7u);
  // On a full text further appends change nothing.
  text.Append('x').AppendFormat("%d", 12345);
  EXPECT_STREQ(text.c_str(), "abcdefg");
  text.Assign("");
  EXPECT_STREQ(text.c_str(), "");
  text.AppendFormat("%s", "0123456789");
  EXPECT_STREQ(text.c_str(), "0123456");
  EXPECT_EQ(text.size(), 7u);
}

TEST(BoundedText, EmptyTextsAreTerminated) {
  BoundedText<4> fromEmpty{std::string_view()};
  EXPECT_STREQ(fromEmpty.c_str(), "");
  BoundedText<4> fromBlank("");
  EXPECT_STREQ(fromBlank.c_str(), "");
  EXPECT_EQ(fromBlank[0], '\0');
  // An index beyond the capacity of 4 also reads as zero.
  EXPECT_EQ(fromBlank[10], '\0');
}

}  // namespace
}  // namespace venko
