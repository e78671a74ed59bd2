// The keys the finder polls (bits of the BIOS key status table, held at the moment of the
// poll), the break key, and the editing-key assignments of file management.
#pragma once

#include <cstdint>

#include "machine/machine.h"
#include "machine/pc98_keys.h"

namespace venko {

// True when the key's bit is set in the key status table.
inline bool KeyDown(Machine& machine, int keyCode) {
  return (machine.KeyMatrixByte(keyCode >> 3) >> (keyCode & 7)) & 1;
}

// True when any of the first n bytes of the table is nonzero. With 14 every key but the
// SHIFT, CAPS, KANA, GRPH and CTRL row counts, so a modifier alone is no key press.
bool AnyKeyDown(Machine& machine, int byteCount);

// The break key and Ctrl-C no longer end the program behind its back; RestoreBreak undoes it.
inline void IgnoreBreak(Machine& machine) { machine.SetBreakIgnored(true); }
inline void RestoreBreak(Machine& machine) { machine.SetBreakIgnored(false); }

// The user's own key assignments, kept while file management has the editing keys.
struct KeyAssignmentArea {
  std::uint8_t table[kKeyAssignmentTableSize] = {};
};

void SaveKeyAssignments(Machine& machine, KeyAssignmentArea& area);
// The editing keys send the single control codes that the line editor and the menu read:
// INS 16h, DEL 07h, up 0Bh, left 08h, right 0Ch, down 0Ah, HELP 0Fh.
void SetEditingKeys(Machine& machine);
void RestoreKeyAssignments(Machine& machine, const KeyAssignmentArea& area);

}  // namespace venko
