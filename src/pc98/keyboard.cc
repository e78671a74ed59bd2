#include "pc98/keyboard.h"

namespace venko {

bool AnyKeyDown(Machine& machine, int byteCount) {
  for (int i = 0; i < byteCount && i < 16; ++i) {
    if (machine.KeyMatrixByte(i) != 0) return true;
  }
  return false;
}

}  // namespace venko
