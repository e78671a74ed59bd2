/*
 * Scans the key status table for held keys, and swaps the editing keys' assignments for single
 * codes and back. SaveKeyAssignments must run before SetEditingKeys, or the restore writes the
 * single codes back instead of the user's own.
 */
#include "pc98/keyboard.h"

#include "machine/key_assignments.h"

namespace venko {

bool AnyKeyDown(Machine& machine, int byteCount) {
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
      {kAssignInsert, kTypedInsert}, {kAssignDelete, kTypedDelete}, {kAssignUp, kTypedUp},
      {kAssignLeft, kTypedLeft},     {kAssignRight, kTypedRight},   {kAssignDown, kTypedDown},
      {kAssignHelp, kTypedHelp},
  };
  for (const auto& key : kEditingKeys) {
    // The bytes after the code are zero, so nothing of the old assignment stays behind it.
    std::uint8_t codes[kKeyAssignmentSize] = {key.code};
    machine.WriteKeyAssignment(key.keyNumber, codes);
  }
}

void RestoreKeyAssignments(Machine& machine, const KeyAssignmentArea& area) {
  machine.WriteKeyAssignments(area.table);
}

}  // namespace venko
