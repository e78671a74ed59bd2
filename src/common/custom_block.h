// The customization block: the finder's settings, registered commands and registered options,
// kept byte for byte the same in the finder's initialised data and in its executable file,
// where the customizer finds it by its signature and rewrites it in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace venko {

inline constexpr char kBlockSignature[] = "VENTUN.EXE version 1.14";
inline constexpr std::size_t kBlockSignatureSize = 24;  // the 23 characters and their NUL
inline constexpr std::size_t kBlockTextSize = 24;
inline constexpr std::size_t kBlockRecordAreaSize = 3000;
inline constexpr std::size_t kBlockSize = 3175;
// The part of the block that a customization writes: from the first field after the
// signature to the block's last byte.
inline constexpr std::size_t kCustomizedFrom = 0x018;
inline constexpr std::size_t kCustomizedEnd = 0xC67;

// Bits of the flags word (the same values as in the finder's runFlags).
inline constexpr std::uint16_t kBlockNoGraphics = 0x0004;
inline constexpr std::uint16_t kBlockNoFormatCheck = 0x0010;

// Action bits of a command record.
inline constexpr std::uint8_t kActionCommandPrompt = 0x01;
inline constexpr std::uint8_t kActionContinuousCommand = 0x02;
inline constexpr std::uint8_t kActionReturn = 0x04;
inline constexpr std::uint8_t kActionShiftReturn = 0x08;
inline constexpr std::uint8_t kActionUnpack = 0x10;
inline constexpr std::uint8_t kActionPack = 0x40;
inline constexpr std::uint8_t kOptionRecordMark = 0x80;

// The block as it lies in memory and in the file; numbers are little-endian byte pairs.
struct CustomBlock {
  char signature[kBlockSignatureSize];
  char editor[kBlockTextSize];
  char pager[kBlockTextSize];
  char lzh[kBlockTextSize];
  char filem[kBlockTextSize];
  char saver[kBlockTextSize];
  char flist[kBlockTextSize];
  char notchar;
  char cmdchar[2];
  std::uint8_t swait[2];
  std::uint8_t flags[2];
  std::uint8_t records[kBlockRecordAreaSize];
};
static_assert(sizeof(CustomBlock) == kBlockSize);
static_assert(alignof(CustomBlock) == 1);
static_assert(offsetof(CustomBlock, editor) == 0x018);
static_assert(offsetof(CustomBlock, pager) == 0x030);
static_assert(offsetof(CustomBlock, lzh) == 0x048);
static_assert(offsetof(CustomBlock, filem) == 0x060);
static_assert(offsetof(CustomBlock, saver) == 0x078);
static_assert(offsetof(CustomBlock, flist) == 0x090);
static_assert(offsetof(CustomBlock, notchar) == 0x0A8);
static_assert(offsetof(CustomBlock, cmdchar) == 0x0A9);
static_assert(offsetof(CustomBlock, swait) == 0x0AB);
static_assert(offsetof(CustomBlock, flags) == 0x0AD);
static_assert(offsetof(CustomBlock, records) == 0x0AF);

namespace block_detail {
constexpr void CopyText(char* field, std::size_t size, const char* text) {
  std::size_t i = 0;
  for (; text[i] && i + 1 < size; ++i) field[i] = text[i];
  for (; i < size; ++i) field[i] = '\0';
}
}  // namespace block_detail

// The delivered screen saver: a PC-98 program, which the finder on Linux replaces by the
// blank screen.
inline constexpr char kDeliveredSaver[] = "sz -wr Venko";

// The delivered contents: the default of every field and an empty record list.
constexpr CustomBlock MakeDefaultBlock() {
  CustomBlock b{};
  block_detail::CopyText(b.signature, sizeof b.signature, kBlockSignature);
  block_detail::CopyText(b.editor, sizeof b.editor, "vz");
  block_detail::CopyText(b.pager, sizeof b.pager, "miel");
  block_detail::CopyText(b.lzh, sizeof b.lzh, "lha");
  block_detail::CopyText(b.filem, sizeof b.filem, "fd");
  block_detail::CopyText(b.saver, sizeof b.saver, kDeliveredSaver);
  block_detail::CopyText(b.flist, sizeof b.flist, "Venko.dat");
  b.notchar = '~';
  b.cmdchar[0] = '[';
  b.cmdchar[1] = ']';
  b.swait[0] = 180;
  b.swait[1] = 0;
  return b;
}

// Readers of the fields. A text field is read up to its NUL, or whole when it has none.
std::string_view BlockText(const char (&field)[kBlockTextSize]);
std::uint16_t BlockFlags(const CustomBlock& block);
std::int16_t BlockSwait(const CustomBlock& block);

// One registered record: an option record (names, expansion) or a command record
// (selector, command template).
struct BlockRecord {
  std::uint8_t waitMask;
  std::uint8_t actionMask;
  std::string_view firstText;   // selector or option names
  std::string_view secondText;  // command template or option expansion
  bool IsOption() const { return (waitMask & kOptionRecordMark) != 0; }
};

// Walks the record list from the first record to the terminating one (length byte 0); the
// next record lies length + 4 bytes further on, the length taken as unsigned. A record that
// would run past the area ends the walk, so a damaged block is never read beyond its end.
class RecordWalk {
 public:
  explicit RecordWalk(const CustomBlock& block) : area_(block.records) {}
  std::optional<BlockRecord> Next();

 private:
  std::span<const std::uint8_t, kBlockRecordAreaSize> area_;
  std::size_t position_ = 0;
};

// Finds the block in an executable file's contents: the first complete occurrence of the
// signature (its NUL included) from the middle of the file to its end. Gives the position of
// the signature's first byte, or nothing when the file is not supported.
std::optional<std::size_t> LocateBlock(std::span<const std::uint8_t> file);

}  // namespace venko
