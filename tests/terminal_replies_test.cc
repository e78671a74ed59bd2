/*
 * Feeds byte strings to ScanReplies and checks how they are sorted: recognised terminal answers
 * set fields of TerminalReplies, and the remaining bytes collect in its other string in arrival
 * order. An unfinished sequence at the end of a read waits in partial, so successive calls must
 * pass the same string.
 */
#include "host/terminal_replies.h"

#include <gtest/gtest.h>

namespace venko {
namespace {

TEST(TerminalReplies, AnswersAreTakenAndKeysKept) {
  TerminalReplies replies;
  std::string partial;
  ScanReplies("q\x1b[?1u" "a\x1b[?2026;2$y\x1b]11;rgb:ffff/8000/0000\x1b\\\x1b[A\x1b[?62;22c", partial, replies);
  EXPECT_TRUE(replies.keyboardProtocol);
  EXPECT_TRUE(replies.synchronizedOutput);
  EXPECT_TRUE(replies.deviceAttributes);
  ASSERT_TRUE(replies.background);
  EXPECT_EQ(*replies.background, (Rgb16{65535, 32768, 0}));
  EXPECT_EQ(replies.other, "qa\x1b[A");
  EXPECT_TRUE(partial.empty());
}

TEST(TerminalReplies, AnswerCutBetweenReadsIsJoined) {
  TerminalReplies replies;
  std::string partial;
  ScanReplies("x\x1b]11;rgb:12", partial, replies);
  EXPECT_FALSE(replies.background);
  ScanReplies("/34/56\a\x1b", partial, replies);
  ScanReplies("[1;2B", partial, replies);  // no answer: a key, for the key decoder
  ASSERT_TRUE(replies.background);
  // Two digits are scaled to 16 bits, not padded with zeros: 0x12 * 257 = 0x1212.
  EXPECT_EQ(*replies.background, (Rgb16{0x1212, 0x3434, 0x5656}));
  EXPECT_EQ(replies.other, "x\x1b[1;2B");
}

TEST(TerminalReplies, ColourTexts) {
  struct Case {
    const char* text;
    std::optional<Rgb16> colour;
  };
  // Each part takes one to four hex digits, so 8 becomes 8 * 0x1111 = 0x8888.
  for (const Case& c : {Case{"rgb:0/f/8", Rgb16{0, 65535, 0x8888}}, Case{"rgb:1234/5678/9abc", Rgb16{0x1234, 0x5678, 0x9abc}},
                        Case{"rgb:12/34", std::nullopt}, Case{"rgb:12345/0/0", std::nullopt},
                        Case{"rgb:1g/0/0", std::nullopt}, Case{"#ffffff", std::nullopt}, Case{"rgb://", std::nullopt},
                        Case{"rgb:1/2/3/4", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseColourText(c.text), c.colour);
  }
}

}  // namespace
}  // namespace venko
