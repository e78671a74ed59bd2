#include "finder/installed_block.h"

namespace venko {

// One contiguous object of initialised data. It is not const, so it lands in the writable data
// that the linker places after the code (in the second half of the file, where the customizer
// looks), and it is used so that the linker keeps it.
__attribute__((used)) CustomBlock venkoCustomBlock = MakeDefaultBlock();

const CustomBlock& InstalledBlock() {
  // The block's contents are only known once the customizer has written the file: hide the
  // object from the optimiser so that no field is ever folded into the code.
  CustomBlock* block = &venkoCustomBlock;
  asm("" : "+r"(block));
  return *block;
}

}  // namespace venko
