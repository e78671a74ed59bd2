/*
 * Exercises the packed configuration block and the two ways into it: RecordWalk, which steps
 * through the variable-length records, and LocateBlock, which finds the block's signature in an
 * executable image. The block cases start from MakeDefaultBlock and change raw bytes, so they
 * check the byte layout itself and not just the accessors. BlockText, BlockSwait and BlockFlags
 * decode single fields, while a walk hands out one record per Next call in stored order and then
 * an empty result.
 */
#include "common/custom_block.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "finder/installed_block.h"
#include "support/block_records.h"

namespace venko {
namespace {

TEST(CustomBlock, DefaultsAreTheDeliveredContents) {
  const CustomBlock block = MakeDefaultBlock();
  EXPECT_STREQ(block.signature, "VENTUN.EXE version 1.14");
  EXPECT_EQ(BlockText(block.editor), "vz");
  EXPECT_EQ(BlockText(block.pager), "miel");
  EXPECT_EQ(BlockText(block.lzh), "lha");
  EXPECT_EQ(BlockText(block.filem), "fd");
  EXPECT_EQ(BlockText(block.saver), "sz -wr Venko");
  EXPECT_EQ(BlockText(block.flist), "Venko.dat");
  EXPECT_EQ(block.notchar, '~');
  EXPECT_EQ(block.cmdchar[0], '[');
  EXPECT_EQ(block.cmdchar[1], ']');
  EXPECT_EQ(BlockSwait(block), 180);
  EXPECT_EQ(BlockFlags(block), 0);
  for (std::uint8_t b : block.records) ASSERT_EQ(b, 0);
  EXPECT_FALSE(RecordWalk(block).Next().has_value());
  // The finder's own copy holds the same bytes.
  EXPECT_EQ(std::memcmp(&InstalledBlock(), &block, kBlockSize), 0);
}

TEST(CustomBlock, NumbersAreLittleEndianAndTextsMayFillTheirField) {
  CustomBlock block = MakeDefaultBlock();
  // The low byte comes first: FE FF is 0xFFFE, which as a signed 16-bit number is -2.
  block.swait[0] = 0xFE;
  block.swait[1] = 0xFF;
  block.flags[0] = 0x14;
  // Fills the 24 bytes without leaving a NUL, so BlockText has to stop at the field's end instead
  // of running on into the next field.
  std::memset(block.editor, 'e', sizeof block.editor);
  EXPECT_EQ(BlockSwait(block), -2);
  EXPECT_EQ(BlockFlags(block), kBlockNoGraphics | kBlockNoFormatCheck);
  EXPECT_EQ(BlockText(block.editor), std::string(24, 'e'));
}

TEST(CustomBlock, RecordWalkTakesTheLengthAsUnsigned) {
  CustomBlock block = MakeDefaultBlock();
  testing::BlockRecords(block)
      .Command(0x04, 0x05, "*.C *.H", "vz $a")
      .Option("LS DIR", "-O %1")
      // 254 = the longest record: its length byte reads as a negative number when signed.
      .Command(0x00, 0x40, std::string(200, 'S'), std::string(53, 'T'))
      .Command(0x01, 0x01, "*.*", "last");

  RecordWalk walk(block);
  auto first = walk.Next();
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->IsOption());
  EXPECT_EQ(first->waitMask, 0x04);
  EXPECT_EQ(first->actionMask, 0x05);
  EXPECT_EQ(first->firstText, "*.C *.H");
  EXPECT_EQ(first->secondText, "vz $a");
  auto option = walk.Next();
  ASSERT_TRUE(option);
  EXPECT_TRUE(option->IsOption());
  EXPECT_EQ(option->firstText, "LS DIR");
  auto longest = walk.Next();
  ASSERT_TRUE(longest);
  // The two texts and the one byte between them make up the length: 200 + 1 + 53 = 254.
  EXPECT_EQ(longest->firstText.size() + 1 + longest->secondText.size(), 254u);
  auto last = walk.Next();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->secondText, "last");
  EXPECT_FALSE(walk.Next());
}

TEST(CustomBlock, ADamagedRecordNeverTakesTheWalkPastTheArea) {
  CustomBlock block = MakeDefaultBlock();
  std::memset(block.records, 0xFF, sizeof block.records);  // no terminator, no NULs
  RecordWalk walk(block);
  int records = 0;
  while (walk.Next()) ++records;
  EXPECT_LE(records, 12);  // each 259 bytes long: at most eleven fit, then the walk ends
}

// Copies the terminating NUL too, since the 23 characters of the text and that NUL make up the
// signature size. The caller must leave room for the whole signature between the offset and the
// end of the file.
std::vector<std::uint8_t> FileWithSignatureAt(std::size_t size, std::size_t at, const char* signature) {
  std::vector<std::uint8_t> file(size, 0x90);
  std::memcpy(file.data() + at, signature, kBlockSignatureSize);
  return file;
}

TEST(LocateBlock, FindsTheSignatureOnlyInTheSecondHalf) {
  EXPECT_EQ(LocateBlock(FileWithSignatureAt(100000, 60000, kBlockSignature)), 60000u);
  // Exactly half of 100000 still counts as the second half; one byte earlier, at 49999, it does
  // not.
  EXPECT_EQ(LocateBlock(FileWithSignatureAt(100000, 50000, kBlockSignature)), 50000u);
  EXPECT_FALSE(LocateBlock(FileWithSignatureAt(100000, 49999, kBlockSignature)));
  EXPECT_FALSE(LocateBlock(FileWithSignatureAt(100000, 10, kBlockSignature)));
  // Another layout version carries another text and is refused.
  EXPECT_FALSE(LocateBlock(FileWithSignatureAt(100000, 70000, "VENTUN.EXE version 1.15")));
  // The NUL after the text belongs to the signature.
  auto unterminated = FileWithSignatureAt(100000, 70000, kBlockSignature);
  unterminated[70000 + 23] = 'x';
  EXPECT_FALSE(LocateBlock(unterminated));
  // A signature cut off by the end of the file is no occurrence.
  auto cut = FileWithSignatureAt(100000, 100000 - kBlockSignatureSize, kBlockSignature);
  // The signature ended on the last byte of the file, so dropping that byte takes away just its
  // NUL.
  cut.pop_back();
  EXPECT_FALSE(LocateBlock(cut));
}

}  // namespace
}  // namespace venko
