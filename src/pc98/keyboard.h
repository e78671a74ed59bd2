// The keys the finder polls: bits of the BIOS key status table, held at the moment of the poll.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace venko {

inline constexpr int kKeyEsc = 0x00;
inline constexpr int kKeyBackspace = 0x0E;
inline constexpr int kKeyQ = 0x10;
inline constexpr int kKeyD = 0x1F;
inline constexpr int kKeyStop = 0x60;
inline constexpr int kKeyShift = 0x70;
inline constexpr int kKeyCtrl = 0x74;

// True when the key's bit is set in the key status table.
inline bool KeyDown(Machine& machine, int keyCode) {
  return (machine.KeyMatrixByte(keyCode >> 3) >> (keyCode & 7)) & 1;
}

// True when any of the first n bytes of the table is nonzero.
bool AnyKeyDown(Machine& machine, int byteCount);

// The break key and Ctrl-C no longer end the program behind its back; RestoreBreak undoes it.
inline void IgnoreBreak(Machine& machine) { machine.SetBreakIgnored(true); }
inline void RestoreBreak(Machine& machine) { machine.SetBreakIgnored(false); }

}  // namespace venko
