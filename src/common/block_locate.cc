// Kept apart from the readers so that the finder, which never searches for its own block, does
// not carry a second copy of the signature text.
#include <algorithm>

#include "common/custom_block.h"

namespace venko {

std::optional<std::size_t> LocateBlock(std::span<const std::uint8_t> file) {
  const std::uint8_t* signature = reinterpret_cast<const std::uint8_t*>(kBlockSignature);
  auto from = file.begin() + file.size() / 2;
  auto hit = std::search(from, file.end(), signature, signature + kBlockSignatureSize);
  if (hit == file.end()) return std::nullopt;
  return static_cast<std::size_t>(hit - file.begin());
}

}  // namespace venko
