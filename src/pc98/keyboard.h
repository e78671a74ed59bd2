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

// The bit of the key's byte of the table, for Machine::KeysWorthReading.
constexpr std::uint16_t KeyByteBit(int keyCode) { return static_cast<std::uint16_t>(1u << (keyCode >> 3)); }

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

// The codes that ReadKey gives for the keys the program acts on: the control bytes the
// keys send, and the single codes that SetEditingKeys assigns to the editing keys. The menu,
// the line editor and the questions of the copy and the delete read these.
inline constexpr int kTypedCtrlC = 0x03;
inline constexpr int kTypedCtrlF = 0x06;   // the line editor also gives it for the BS key
inline constexpr int kTypedDelete = 0x07;  // DEL
inline constexpr int kTypedLeft = 0x08;    // <-, and the BS key (Ctrl-H)
inline constexpr int kTypedDown = 0x0A;
inline constexpr int kTypedUp = 0x0B;
inline constexpr int kTypedRight = 0x0C;
inline constexpr int kTypedReturn = 0x0D;
inline constexpr int kTypedHelp = 0x0F;
inline constexpr int kTypedInsert = 0x16;  // INS
inline constexpr int kTypedEscape = 0x1B;

void SaveKeyAssignments(Machine& machine, KeyAssignmentArea& area);
// The editing keys send the single codes above: INS, DEL, up, left, right, down and HELP.
void SetEditingKeys(Machine& machine);
void RestoreKeyAssignments(Machine& machine, const KeyAssignmentArea& area);

}  // namespace venko
