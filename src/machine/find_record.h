// The 43-byte DOS find record that find-first fills and find-next continues. The search state
// lives in the record's reserved bytes, so every directory level of a walk owns its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace venko {

// Attribute bits of a directory entry.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolume = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;

struct __attribute__((packed)) FindRecord {
  std::uint8_t reserved[21];  // search state of the machine; untouched between calls
  std::uint8_t attribute;
  std::uint16_t time;  // hour << 11 | minute << 5 | seconds / 2
  std::uint16_t date;  // (year - 1980) << 9 | month << 5 | day
  std::uint32_t size;
  char name[13];  // 8.3 with the dot, NUL-terminated
};
static_assert(sizeof(FindRecord) == 43);
static_assert(offsetof(FindRecord, attribute) == 21);
static_assert(offsetof(FindRecord, time) == 22);
static_assert(offsetof(FindRecord, date) == 24);
static_assert(offsetof(FindRecord, size) == 26);
static_assert(offsetof(FindRecord, name) == 30);

}  // namespace venko
