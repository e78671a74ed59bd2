/*
 * Checks how characters map to PC-98 key strokes, each a key code with a shift flag, and which
 * codes count as keys. The first test shows that the strokes of printable ASCII are distinct,
 * which swapped keys would still satisfy, so the second pins characters to their keys. The last
 * probes the edges of the code ranges.
 */
#include "machine/pc98_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace venko {
namespace {

TEST(Pc98Keys, EveryPrintableAsciiCharacterHasItsOwnStroke) {
  std::map<std::pair<int, bool>, char> typedBy;
  for (char32_t c = 0x20; c <= 0x7E; ++c) {
    SCOPED_TRACE(static_cast<char>(c));
    Pc98Stroke stroke = Pc98StrokeFor(c);
    ASSERT_TRUE(IsPc98Key(stroke.code));
    EXPECT_LT(stroke.code, kKeySpace + 1);  // the main block, not the keypad or a function key
    // The key is the pair, so 'q' and 'Q' may share a code and differ in shift. On a clash emplace
    // keeps the old entry, and it->second names the earlier character.
    auto [it, added] = typedBy.emplace(std::make_pair(stroke.code, stroke.shift), static_cast<char>(c));
    EXPECT_TRUE(added) << "also typed by " << it->second;
  }
}

TEST(Pc98Keys, LayoutOfTheKeyboard) {
  struct Case {
    char32_t character;
    int code;
    bool shift;
  };
  const Case cases[] = {
      {'q', kKeyQ, false}, {'Q', kKeyQ, true},         {'d', kKeyD, false},       {'z', kKeyZ, false},
      {'1', kKey1, false}, {'!', kKey1, true},         {'9', kKey1 + 8, false},   {')', kKey1 + 8, true},
      {'0', kKey0, false}, {'-', kKeyMinus, false},    {'=', kKeyMinus, true},    {'^', kKeyCaret, false},
      {'~', kKeyCaret, true}, {'\\', kKeyYen, false},  {'|', kKeyYen, true},      {'@', kKeyAt, false},
      {'`', kKeyAt, true}, {'[', kKeyLeftBracket, false}, {'{', kKeyLeftBracket, true},
      {';', kKeySemicolon, false}, {'+', kKeySemicolon, true}, {':', kKeyColon, false},
      {'*', kKeyColon, true}, {']', kKeyRightBracket, false}, {'}', kKeyRightBracket, true},
      {',', kKeyComma, false}, {'<', kKeyComma, true}, {'.', kKeyPeriod, false}, {'>', kKeyPeriod, true},
      {'/', kKeySlash, false}, {'?', kKeySlash, true}, {'_', kKeyUnderscore, true}, {' ', kKeySpace, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.character));
    Pc98Stroke stroke = Pc98StrokeFor(c.character);
    EXPECT_EQ(stroke.code, c.code);
    EXPECT_EQ(stroke.shift, c.shift);
  }
  // Characters without a stroke give code -1. The backslash is typed with kKeyYen, yet the yen
  // sign U+00A5 itself has no stroke.
  for (char32_t none : {char32_t{0}, char32_t{0x1B}, char32_t{0x7F}, char32_t{0xA5}, char32_t{0x65E5}}) {
    EXPECT_EQ(Pc98StrokeFor(none).code, -1);
  }
}

TEST(Pc98Keys, CodesOfTheTable) {
  EXPECT_TRUE(IsPc98Key(kKeyEsc));
  // The kKeyVf1 run has five codes and the kKeyF1 run ten, so offsets 4 and 9 are the last valid
  // ones.
  EXPECT_TRUE(IsPc98Key(kKeyVf1 + 4));
  EXPECT_FALSE(IsPc98Key(kKeyVf1 + 5));
  EXPECT_TRUE(IsPc98Key(kKeyF1 + 9));
  EXPECT_FALSE(IsPc98Key(kKeyF1 + 10));
  EXPECT_TRUE(IsPc98Key(kKeyCtrl));
  EXPECT_FALSE(IsPc98Key(kKeyCtrl + 1));
  EXPECT_FALSE(IsPc98Key(-1));
  EXPECT_FALSE(IsPc98Key(0x80));
}

}  // namespace
}  // namespace venko
