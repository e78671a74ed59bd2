/*
 * Checks colour values against PC-98 attribute bytes in one table.
 */
#include "machine/console_colour.h"

#include <gtest/gtest.h>

namespace venko {
namespace {

TEST(ConsoleColourTest, ValuesBecomePc98AttributeBytes) {
  struct Case {
    std::uint16_t value;
    std::uint8_t attribute;
  };
  // Bit 3 changes nothing: 9 gives 0x21, as 1 does. The high byte goes in doubled: 0x303 is 0xA1 +
  // 0x06 = 0xA7.
  const Case cases[] = {
      {0, 0x01},     {1, 0x21},     {2, 0x81},     {3, 0xA1},     {4, 0x41},
      {5, 0x61},     {6, 0xC1},     {7, 0xE1},     {15, 0xE1},    {14, 0xC1},
      {9, 0x21},     {8, 0x01},     {0x104, 0x43}, {0x204, 0x45}, {0x202, 0x85},
      {0x303, 0xA7}, {0x305, 0x67}, {0x407, 0xE9}, {0x807, 0xF1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(AttributeByteOf(c.value), c.attribute);
  }
}

}  // namespace
}  // namespace venko
