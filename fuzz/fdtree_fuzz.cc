// Any bytes as an fdtree.dat file.
#include "tree_reader_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckTreeReader(data, size, venko::ReadFdTreeLine);
  return 0;
}
