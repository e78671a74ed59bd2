// Outside text quoted in messages.
#include "common/visible_text.h"

#include <string>

#include <gtest/gtest.h>

namespace venko {
namespace {

TEST(VisibleText, ControlBytesBecomeVisibleAndTheRestStays) {
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {"A=/tmp/x", "A=/tmp/x"},
      {"\x1b[2J\x1b]0;title\x07", "^[[2J^[]0;title^G"},
      {std::string("a\0b", 3), "a^@b"},
      {"tab\there\r\n\x7f", "tab^Ihere^M^J^?"},
      {"ドライブ", "ドライブ"},
      {"\xc2\x9b" "31m", "\\xC2\\x9B31m"},  // the C1 control CSI
      {"\x9b" "31m", "\\x9B31m"},           // a byte that is no UTF-8
      {"\xe3\x81", "\\xE3\\x81"},           // a cut sequence
      {"\xc0\xaf", "\\xC0\\xAF"},           // an overlong form
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleText(c.text), c.shown) << c.text;
}

TEST(VisibleText, LongTextIsCutWithAnEllipsis) {
  EXPECT_EQ(VisibleText(std::string(100 * 1024, 'x')), std::string(64, 'x') + "...");
  EXPECT_EQ(VisibleText(std::string(64, 'x')), std::string(64, 'x'));
  EXPECT_EQ(VisibleText("日本語の文字", 3), "日本語...");
  EXPECT_EQ(VisibleText("\x1b\x1b\x1b", 2), "^[^[...");
}

}  // namespace
}  // namespace venko
