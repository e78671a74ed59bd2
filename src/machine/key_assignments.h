// The layout of the 400-byte key-assignment table of the PC-98's MS-DOS, as both machines
// keep it: the function keys F1..F10 and SHIFT+F1..F10 (key numbers 01h..14h) 16 bytes each,
// then the editing keys ROLL UP .. HOME (15h..1Fh) six bytes each. An entry holds the bytes
// its key produces, ended by NUL (a full entry has no NUL).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "machine/machine.h"

namespace venko {

// Key numbers of the editing keys.
inline constexpr int kAssignRollUp = 0x15;
inline constexpr int kAssignRollDown = 0x16;
inline constexpr int kAssignInsert = 0x17;
inline constexpr int kAssignDelete = 0x18;
inline constexpr int kAssignUp = 0x19;
inline constexpr int kAssignLeft = 0x1A;
inline constexpr int kAssignRight = 0x1B;
inline constexpr int kAssignDown = 0x1C;
inline constexpr int kAssignClear = 0x1D;
inline constexpr int kAssignHelp = 0x1E;
inline constexpr int kAssignHome = 0x1F;

struct KeyAssignmentEntry {
  int offset;
  int size;
};

// Where a key's entry lies in the table; nothing for a key number outside 01h..1Fh.
constexpr std::optional<KeyAssignmentEntry> KeyAssignmentEntryOf(int keyNumber) {
  if (keyNumber >= 0x01 && keyNumber <= 0x14) return KeyAssignmentEntry{(keyNumber - 1) * 16, 16};
  if (keyNumber >= 0x15 && keyNumber <= 0x1F) return KeyAssignmentEntry{320 + (keyNumber - 0x15) * 6, 6};
  return std::nullopt;
}

// The bytes a key produces under a table.
inline std::string_view AssignedBytes(const std::uint8_t (&table)[kKeyAssignmentTableSize], int keyNumber) {
  std::optional<KeyAssignmentEntry> entry = KeyAssignmentEntryOf(keyNumber);
  if (!entry) return {};
  const char* bytes = reinterpret_cast<const char*>(table + entry->offset);
  std::size_t length = 0;
  while (length < static_cast<std::size_t>(entry->size) && bytes[length] != '\0') ++length;
  return {bytes, length};
}

// Writes one key's entry from the 16-byte buffer of the assignment service (the bytes up to
// the entry's size; an editing key keeps five bytes and its NUL).
inline void AssignKey(std::uint8_t (&table)[kKeyAssignmentTableSize], int keyNumber,
                      const std::uint8_t (&codes)[kKeyAssignmentSize]) {
  std::optional<KeyAssignmentEntry> entry = KeyAssignmentEntryOf(keyNumber);
  if (!entry) return;
  for (int i = 0; i < entry->size; ++i) table[entry->offset + i] = codes[i];
  if (entry->size < kKeyAssignmentSize) table[entry->offset + entry->size - 1] = 0;
}

}  // namespace venko
