/*
 * Polls the key status table and lends the editing keys to file management: save the user's table
 * first, then set the editing codes, and restore from the saved area at the end.
 */
#include "pc98/keyboard.h"

#include "machine/key_assignments.h"

namespace venko {

bool AnyKeyDown(Machine& machine, int byteCount) {
  // The table has 16 bytes, so a larger count is capped.
  for (int i = 0; i < byteCount && i < 16; ++i) {
    if (machine.KeyMatrixByte(i) != 0) return true;
  }
  return false;
}

void SaveKeyAssignments(Machine& machine, KeyAssignmentArea& area) { machine.ReadKeyAssignments(area.table); }

void SetEditingKeys(Machine& machine) {
  static constexpr struct {
    int keyNumber;
    std::uint8_t code;
  } kEditingKeys[] = {
      {kAssignInsert, 0x16}, {kAssignDelete, 0x07}, {kAssignUp, 0x0B},   {kAssignLeft, 0x08},
      {kAssignRight, 0x0C},  {kAssignDown, 0x0A},   {kAssignHelp, 0x0F},
  };
  for (const auto& key : kEditingKeys) {
    // The code goes first and the remaining bytes are zero.
    std::uint8_t codes[kKeyAssignmentSize] = {key.code};
    machine.WriteKeyAssignment(key.keyNumber, codes);
  }
}

void RestoreKeyAssignments(Machine& machine, const KeyAssignmentArea& area) {
  machine.WriteKeyAssignments(area.table);
}

}  // namespace venko
